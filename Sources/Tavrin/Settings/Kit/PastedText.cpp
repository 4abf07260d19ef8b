/*
 * Turns a paste into text or nothing: a source without text ends quietly, one over the cap ends
 * with a message, and the rest is read.
 */
#include "Tavrin/Settings/Kit/PastedText.h"

#include "LunketCore/SettingsFile.h"
#include "SystemValues/PasteboardTypes.h"
#include "Tavrin/Settings/Kit/PasteboardRefusals.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Tavrin {

namespace {

constexpr QLatin1StringView textSizeType(SystemValues::PasteboardType::TextSize);

// A source that tells no size passes, as does one whose size is no number (read as 0). A size
// equal to the cap still passes.
bool overTheCap(const QMimeData &source) {
    if (!source.hasFormat(textSizeType))
        return false;
    return source.data(textSizeType).toULongLong() > LunketCore::SettingsFile::sizeCap;
}

} // namespace

std::optional<QString> pastedText(const QMimeData *source) {
    if (!source || !source->hasText())
        return std::nullopt;
    if (overTheCap(*source)) {
        emit PasteboardRefusals::shared().refused(SettingsStyle::text("粘贴的文本超过 5 MB，未粘贴。"));
        return std::nullopt;
    }
    QString text = source->text();
    return text.isEmpty() ? std::nullopt : std::optional(std::move(text));
}

std::optional<QString> pastedText() {
    return pastedText(QGuiApplication::clipboard()->mimeData());
}

} // namespace Tavrin

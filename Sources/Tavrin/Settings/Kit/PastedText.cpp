#include "Tavrin/Settings/Kit/PastedText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Tavrin {

std::optional<QString> pastedText(const QMimeData *source) {
    if (!source || !source->hasText())
        return std::nullopt;
    QString text = source->text();
    return text.isEmpty() ? std::nullopt : std::optional(std::move(text));
}

std::optional<QString> pastedText() {
    return pastedText(QGuiApplication::clipboard()->mimeData());
}

} // namespace Tavrin

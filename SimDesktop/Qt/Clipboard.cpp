#include "SimDesktop/Qt/Clipboard.h"

#include "SimDesktop/Client/PreferencesClient.h"

#include <QMimeData>

#include <cstdio>
#include <exception>

namespace SimDesktopQt {

void Clipboard::setMimeData(QMimeData *data, QClipboard::Mode mode) {
    const bool general = mode == QClipboard::Clipboard;
    const std::optional<SystemValues::PlistValue> text =
        general && data && data->hasText()
            ? std::optional(SystemValues::PlistValue(data->text().toStdString()))
            : std::nullopt;
    QPlatformClipboard::setMimeData(data, mode);
    if (!general)
        return;
    try {
        preferences_.writePreference(domain, key, text);
    } catch (const std::exception &e) {
        // The copy stands in the program; only the desktop's view of it is missing.
        std::fprintf(stderr, "simdesktop: the pasteboard was not written: %s\n", e.what());
    }
}

} // namespace SimDesktopQt

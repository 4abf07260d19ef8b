#pragma once

#include <qpa/qplatformclipboard.h>

namespace SimDesktop {
class PreferencesClient;
}

namespace SimDesktopQt {

// The desktop's general pasteboard as far as the desktop models one: text a program copies is
// also written to the session's preference domain `domain` under `key`, where the session's tools
// read it (`simdesk defaults read simdesk.pasteboard string`). Everything copied stays in the
// process as Qt keeps it, so a paste in the program gets what it copied.
class Clipboard : public QPlatformClipboard {
public:
    static constexpr const char *domain = "simdesk.pasteboard";
    static constexpr const char *key = "string";

    explicit Clipboard(SimDesktop::PreferencesClient &preferences) : preferences_(preferences) {}

    void setMimeData(QMimeData *data, QClipboard::Mode mode) override;

private:
    SimDesktop::PreferencesClient &preferences_;
};

} // namespace SimDesktopQt

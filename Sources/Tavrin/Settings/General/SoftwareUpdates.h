#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

// The updater as the settings page drives it: its line and button, the automatic switch and the
// change log's address. The window frame adapts the running updater to it, so a page never reaches
// the updater's run time.
class SoftwareUpdates : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::string statusText() const = 0;
    virtual std::string actionTitle() const = 0;
    virtual bool actionDisabled() const = 0;
    // Restart when ready, download what is available, else check.
    virtual void performPrimaryAction() = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;

    // The updater's own languages when a host gave it some; otherwise the application's decides.
    virtual std::optional<std::vector<std::string>> preferredLanguages() const = 0;
    // The change-log page in a language code ("en", "zh-Hans", "zh-Hant"); none when the build's
    // manifest address gives no page.
    virtual std::optional<std::string> changelogURL(std::string_view language) const = 0;

signals:
    // The line, the button's title or whether it can be pressed may read differently (the update's
    // state or a restart under way changed).
    void statusChanged();
    void automaticallyChecksForUpdatesChanged();
};

} // namespace Tavrin

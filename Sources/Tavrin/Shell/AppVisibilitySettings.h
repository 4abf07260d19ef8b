#pragma once

#include "Platform/UserDefaults.h"

#include <QObject>

#include <memory>

namespace Tavrin {

// Whether the program shows a Dock icon and a menu-bar item. Both live in user defaults (missing
// means shown); every change is announced by `changed`, on which the owner applies it and the
// pages show it. Hiding both is allowed: the program is then reached by opening it again.
//
// Main thread only.
class AppVisibilitySettings : public QObject {
    Q_OBJECT

public:
    static constexpr const char *dockIconKey = "showsDockIcon";
    static constexpr const char *menuBarIconKey = "showsMenuBarIcon";

    explicit AppVisibilitySettings(std::shared_ptr<Platform::UserDefaults> defaults,
                                   QObject *parent = nullptr);

    bool showsDockIcon() const { return showsDockIcon_; }
    bool showsMenuBarIcon() const { return showsMenuBarIcon_; }
    // Each write stores both keys, then emits `changed`, also when the value is unchanged.
    void setShowsDockIcon(bool shows);
    void setShowsMenuBarIcon(bool shows);

signals:
    void changed();

private:
    bool read(const char *key) const;
    void saveAndApply();

    std::shared_ptr<Platform::UserDefaults> defaults_;
    bool showsDockIcon_;
    bool showsMenuBarIcon_;
};

} // namespace Tavrin

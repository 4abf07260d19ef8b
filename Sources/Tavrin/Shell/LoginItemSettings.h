#pragma once

#include "Platform/LoginItems.h"

#include <QObject>

#include <optional>
#include <string>

namespace Tavrin {

// Starting the program at login: a thin observable wrapper over the system's main-application
// login item. The switches always show what the system reports, not what was asked for.
//
// Main thread only.
class LoginItemSettings : public QObject {
    Q_OBJECT

public:
    static constexpr const char *failureMessage = "无法更新登录项，请将 Tavrin 放入「应用程序」后重试。";

    // `items` is null where the desktop serves no login items: the switch then stays off and every
    // change fails with the message.
    explicit LoginItemSettings(Platform::LoginItems *items, QObject *parent = nullptr);

    bool enabled() const { return enabled_; }
    bool needsApproval() const { return needsApproval_; }
    const std::optional<std::string> &error() const { return error_; }

    void refresh();
    void setEnabled(bool on);

signals:
    void changed();

private:
    Platform::LoginItems *items_;
    bool enabled_ = false;
    bool needsApproval_ = false;
    std::optional<std::string> error_;
};

} // namespace Tavrin

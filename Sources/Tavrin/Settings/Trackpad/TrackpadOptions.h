#pragma once

#include "Platform/Workspace.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavrin {

class BoundSlider;
class Store;

// The body of the trackpad page's "设置" page: the recogniser's swipe distance, the devices with a
// way to connect them again, the link to the system's trackpad settings and two notes.
class TrackpadOptions : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumThreshold = 0.07;
    static constexpr double maximumThreshold = 0.25;
    static constexpr const char *distanceTitle = "滑动距离";
    static constexpr const char *reconnectTitle = "重新连接设备";
    static constexpr const char *settingsLinkTitle = "打开系统触控板设置";
    static constexpr const char *permissionTitle = "打开权限设置";
    static constexpr const char *trackpadSettingsURL =
        "x-apple.systempreferences:com.apple.Trackpad-Settings.extension";
    static constexpr const char *noDeviceHint =
        "请将 Magic Trackpad 通过蓝牙或 USB 直接连接到这台 "
        "Mac。普通鼠标请使用左侧“鼠标”页面；能远程移动指针不代表本机能读取原"
        "始多指触点。设备接入或断开后会自动重新扫描。";

    // The Accessibility row is shown only when the view is not `embedded` in the trackpad page,
    // whose window shows the trust already.
    TrackpadOptions(Store &store, Platform::Workspace &workspace, bool embedded, QWidget *parent = nullptr);

    BoundSlider &slider() { return *slider_; }
    QLabel &deviceText() { return *device_; }
    QLabel &hint() { return *hint_; }
    // Null in the embedded form.
    QLabel *trustText() const { return trust_; }

    static const char *deviceText(int devices);

private:
    QWidget *sensitivityCard();
    QWidget *devicesCard(bool embedded);
    void refresh();

    Store &store_;
    Platform::Workspace &workspace_;
    BoundSlider *slider_ = nullptr;
    QLabel *trust_ = nullptr;
    QLabel *device_ = nullptr;
    QLabel *hint_ = nullptr;
};

} // namespace Tavrin

#pragma once

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Platform/Desktop.h"
#include "Tavrin/Settings/General/SoftwareUpdates.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Shell/LoginItemSettings.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace Tavrin {

class BoundSwitch;
class ConfigurationPane;
class PermissionCard;

// The page "设置": everything about the application rather than input, in one scrolling column —
// appearance, the configuration and sync card, the permission card, the login item, the Dock and
// menu-bar switches, software updates and the version line. It owns nothing and changes nothing
// except through the models it is given, and follows each of them in place.
class GeneralSettingsPane : public QWidget {
public:
    static constexpr const char *title = "设置";
    static constexpr const char *appearanceHeading = "外观";
    static constexpr const char *configurationHeading = "配置与同步";
    static constexpr const char *permissionsHeading = "权限与连接";
    static constexpr const char *launchHeading = "启动";
    static constexpr const char *loginTitle = "登录时自动启动";
    static constexpr const char *loginNeedsApproval = "需要在系统设置中允许";
    static constexpr const char *loginDetail = "让你的输入习惯随时待命";
    static constexpr const char *openLoginItems = "打开登录项设置";
    static constexpr const char *visibilityHeading = "显示位置";
    static constexpr const char *dockTitle = "在 Dock 中显示";
    static constexpr const char *dockDetail = "关闭后 Tavrin 继续在后台运行";
    static constexpr const char *menuBarTitle = "在菜单栏中显示";
    static constexpr const char *menuBarDetail = "关闭后隐藏菜单栏中的 Tavrin 图标";
    static constexpr const char *bothHidden =
        "两个入口均已隐藏。需要重新打开设置时，请在“应用程序”中再次打开 Tavrin。";
    static constexpr const char *updatesHeading = "软件更新";
    static constexpr const char *updatesTitle = "自动提示新版";
    static constexpr const char *updateHistory = "查看完整更新日志";
    static constexpr int maximumColumnWidth = 680;

    struct Models {
        InputModel &input;
        // Null where no updater runs (tests of the window alone): the section then shows its heading only.
        SoftwareUpdates *updater;
        LoginItemSettings &loginItem;
        AppVisibilitySettings &visibility;
        Ombrisk::AppearanceModel &appearance;
    };

    GeneralSettingsPane(Platform::Desktop &desktop, Models models, QWidget *parent = nullptr);

    QLabel &loginDetailLine() const { return *loginDetail_; }
    QPushButton &loginItemsButton() const { return *loginItems_; }
    WrappingText &loginError() const { return *loginError_; }
    QLabel &hiddenWarning() const { return *hidden_; }
    QLabel &updateStatus() const { return *updateStatus_; }
    QPushButton &updateButton() const { return *updateButton_; }
    QPushButton &historyButton() const { return *history_; }
    ConfigurationPane *configuration() const { return configuration_; }
    PermissionCard &permissionCard() const { return *permission_; }
    QLabel &versionLine() const { return *version_; }
    QWidget &column() const { return *column_; }

private:
    QWidget *section(const char *heading, QBoxLayout **layout);
    QWidget *padded(QWidget *content);
    QWidget *buildAppearance();
    QWidget *buildConfiguration();
    QWidget *buildPermissions();
    QWidget *buildLaunch();
    QWidget *buildVisibility();
    QWidget *buildUpdates();
    QWidget *switchRow(const QString &title, QLabel *detail, BoundSwitch *control);
    QString versionText() const;
    void update();

    Platform::Desktop &desktop_;
    Models models_;
    QWidget *column_ = nullptr;
    ConfigurationPane *configuration_ = nullptr;
    PermissionCard *permission_ = nullptr;
    QLabel *loginDetail_ = nullptr;
    QPushButton *loginItems_ = nullptr;
    WrappingText *loginError_ = nullptr;
    QLabel *hidden_ = nullptr;
    QLabel *updateStatus_ = nullptr;
    QPushButton *updateButton_ = nullptr;
    QPushButton *history_ = nullptr;
    QLabel *version_ = nullptr;
};

} // namespace Tavrin

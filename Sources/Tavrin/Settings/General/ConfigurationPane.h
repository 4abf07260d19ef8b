#pragma once

#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Storage/ConfigurationStorage.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace Tavrin {

class BoundSwitch;
class ElidedLabel;

// The configuration and sync card of the general settings page: where the one configuration
// document lives (local, a chosen folder, iCloud Drive), moving it, reading it again, the local
// backups, import and export, and a note on editing it by hand. Every control calls one storage
// operation; the storage decides and publishes, and the card shows what it published, naming the
// paths in it as the session's user reads them (as the file panels show them).
class ConfigurationPane : public QWidget {
public:
    static constexpr const char *iCloudTitle = "iCloud 同步";
    static constexpr const char *iCloudHelp = "在其它 Mac 也开启此开关。系统权限需分别设置。";
    static constexpr const char *folderTitle = "配置目录";
    static constexpr const char *manageTitle = "管理";
    static constexpr const char *changeFolder = "更换目录…";
    static constexpr const char *revealInFinder = "在访达中显示";
    static constexpr const char *reloadTitle = "重新加载";
    static constexpr const char *showBackups = "查看本机备份";
    static constexpr const char *fileTitle = "配置文件";
    static constexpr const char *importTitle = "导入…";
    static constexpr const char *exportTitle = "导出…";
    static constexpr const char *stopTitle = "停止";
    static constexpr const char *noteTitle = "用 AI 编辑配置";
    static constexpr const char *noteText =
        "让 AI 编辑配置目录中的 tavrin.json。文件内的 _guide 和同目录的 JSON Schema 提供字段说明。"
        "保存后自动加载；格式错误时保留上次有效配置。避免多台 Mac 同时编辑。";

    ConfigurationPane(ConfigurationStorage &storage, Platform::Workspace &workspace,
                      const Platform::SystemPaths &paths, QWidget *parent = nullptr);

    BoundSwitch &iCloudSwitch() const { return *iCloud_; }
    ElidedLabel &folderPath() const { return *path_; }
    QMenu &manageMenu() const { return *menu_; }
    QPushButton &importButton() const { return *import_; }
    QPushButton &exportButton() const { return *export_; }
    QToolButton &noteDisclosure() const { return *disclosure_; }
    QLabel &note() const { return *note_; }
    WrappingText &errorLine() const { return *error_; }
    WrappingText &underWayLine() const { return *underWay_; }
    QPushButton &stopButton() const { return *stop_; }

private:
    QWidget *buildFolderRow();
    QWidget *buildFileRow();
    QWidget *buildNote();
    QWidget *buildUnderWayRow();
    void update();

    ConfigurationStorage &storage_;
    Platform::Workspace &workspace_;
    const Platform::SystemPaths &paths_;
    BoundSwitch *iCloud_ = nullptr;
    ElidedLabel *path_ = nullptr;
    QMenu *menu_ = nullptr;
    QPushButton *import_ = nullptr;
    QPushButton *export_ = nullptr;
    QToolButton *disclosure_ = nullptr;
    QLabel *note_ = nullptr;
    QWidget *underWayRow_ = nullptr;
    WrappingText *underWay_ = nullptr;
    QPushButton *stop_ = nullptr;
    WrappingText *error_ = nullptr;
};

} // namespace Tavrin

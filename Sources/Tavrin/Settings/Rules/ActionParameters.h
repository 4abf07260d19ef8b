#pragma once

#include "Domvel/Action.h"
#include "Tavrin/Scopes/ScopeReading.h"
#include "Tavrin/Settings/Kit/Binding.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace Platform {
class Desktop;
}

namespace Tavrin {

class AppIcon;
class BoundLineEdit;
class BoundSwitch;

// The rows that belong to the chosen action: the target application of "打开 / 切换应用", the
// file or address of "打开网址 / 文件 / 文件夹", and short notes for a few actions; nothing for
// the others. It only reads and writes its bindings; the editors validate and save.
class ActionParameters : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *noApplication = "尚未选择目标应用";
    static constexpr const char *chooseApplicationTitle = "选择应用…";
    static constexpr const char *chooseResourceTitle = "选择文件 / 文件夹…";
    static constexpr const char *hideOnRepeatTitle = "应用已在前台时，再次按下则隐藏";
    static constexpr const char *resourcePlaceholder = "https://网址 或 /本地路径";

    struct Bindings {
        Binding<std::string> resource;
        Binding<std::string> applicationBundleID;
        Binding<bool> hideOnRepeat;
    };

    ActionParameters(Platform::Desktop &desktop, Bindings bindings, QWidget *parent = nullptr);

    // Rebuilds the rows when the action changes.
    void setAction(Domvel::Action action);
    void refresh();

    // The note shown for an action, if it has one.
    static std::optional<std::string> note(Domvel::Action action);

private:
    void build();
    QWidget *applicationRow();
    QWidget *resourceRow();
    QCoro::Task<void> chooseApplication();
    QCoro::Task<void> chooseResource();

    Platform::Desktop &desktop_;
    Bindings bindings_;
    std::optional<Domvel::Action> action_;
    QVBoxLayout *layout_;
    AppIcon *icon_ = nullptr;
    QLabel *name_ = nullptr;
    BoundSwitch *hide_ = nullptr;
    BoundLineEdit *resource_ = nullptr;
    // The chosen target application's bundle while it is read; another choice or action drops it.
    ScopeReading reading_;
};

} // namespace Tavrin

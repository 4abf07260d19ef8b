#pragma once

#include <QCoro/QCoroTask>
#include <QToolButton>

#include <functional>
#include <string>

namespace Platform {
class Desktop;
}

namespace Tavrin {

// The "添加应用" menu of the scope lists: Finder directly, or any application through the open
// panel. It only hands file URLs to `add`; the model decides what is acceptable.
class ApplicationScopeMenu : public QToolButton {
    Q_OBJECT

public:
    using Add = std::function<void(const std::string &url)>;

    static constexpr const char *finderItem = "访达（Finder）";
    static constexpr const char *otherItem = "选择其他应用…";
    static constexpr const char *panelTitle = "选择应用（也可从访达拖入应用范围）";
    static constexpr const char *help = "直接添加访达，或将 .app 拖入应用范围；支持多选";
    static constexpr const char *label = "添加应用";

    // `compact` shows only a plus (a list's header), otherwise the labelled button (its foot).
    ApplicationScopeMenu(Platform::Desktop &desktop, Add add, bool compact, QWidget *parent = nullptr);

private:
    QCoro::Task<void> chooseOther();

    Platform::Desktop &desktop_;
    Add add_;
};

} // namespace Tavrin

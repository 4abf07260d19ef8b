#pragma once

#include <QCoro/QCoroTask>
#include <QToolButton>

#include <optional>

#include <functional>
#include <string>
#include <vector>

class QLabel;

namespace Platform {
class Desktop;
}

namespace Tavrin {

// The "添加应用" menu of the scope lists: Finder directly, or any application through the open
// panel. It only hands file URLs to `add` (a panel's choice in one call, in its order); the model
// reads them and decides what is acceptable.
class ApplicationScopeMenu : public QToolButton {
    Q_OBJECT

public:
    using Add = std::function<void(std::vector<std::string> urls)>;

    static constexpr const char *finderItem = "访达（Finder）";
    static constexpr const char *otherItem = "选择其他应用…";
    static constexpr const char *panelTitle = "选择应用（也可从访达拖入应用范围）";
    static constexpr const char *help = "直接添加访达，或将 .app 拖入应用范围；支持多选";
    static constexpr const char *label = "添加应用";

    // `compact` shows only a plus (a list's header), otherwise the labelled button (its foot).
    ApplicationScopeMenu(Platform::Desktop &desktop, Add add, bool compact, QWidget *parent = nullptr);

    // The line a scope list shows under its scopes while an add waits for its bundle (on a share it
    // may take seconds, or never end), identified as `identifier`; `showReading` keeps it to the model.
    static QLabel *readingLine(const QString &identifier);
    static void showReading(QLabel &line, const std::optional<std::string> &reading);

private:
    QCoro::Task<void> chooseOther();

    Platform::Desktop &desktop_;
    Add add_;
};

} // namespace Tavrin

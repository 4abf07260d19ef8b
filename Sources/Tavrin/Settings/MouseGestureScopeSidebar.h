#pragma once

#include "LunketCore/AppScope.h"
#include "Platform/Desktop.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace Tavrin {

class MouseGestureStore;
class ScopeRow;

// The left column of the mouse page's gesture section: all applications and each application scope
// with its number of rules, the add menu at the foot and drops anywhere on it. Removing a scope
// takes its rules with it, after a confirmation; the global scope is selected afterwards.
class MouseGestureScopeSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *heading = "鼠标手势应用范围";
    static constexpr const char *removeItem = "移除应用及其鼠标手势…";
    static constexpr const char *removeTitle = "移除此应用及其鼠标手势？";
    static constexpr const char *removeMessage = "全局手势不受影响。";

    MouseGestureScopeSidebar(Platform::Desktop &desktop, MouseGestureStore &model, QWidget *parent = nullptr);

    ScopeRow &globalRow() { return *global_; }
    const std::vector<ScopeRow *> &rows() const { return rows_; }
    // Asks, then removes the scope and its rules when the user confirms.
    QCoro::Task<void> confirmRemoval(LunketCore::AppScope scope);

private:
    ScopeRow *makeRow(std::optional<LunketCore::AppScope> scope);
    void update();

    Platform::Desktop &desktop_;
    MouseGestureStore &model_;
    ScopeRow *global_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    std::vector<ScopeRow *> rows_;
};

} // namespace Tavrin

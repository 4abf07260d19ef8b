#pragma once

#include "Tavrin/Settings/Rules/ScopeList.h"

namespace Tavrin {

class MouseGestureStore;

// The left column of the mouse page's gesture section: all applications and each application scope
// with its number of rules, the add menu at the foot and drops anywhere on it. Removing a scope
// takes its rules with it, after a confirmation; the global scope is selected afterwards.
class MouseGestureScopeSidebar : public ScopeList {
    Q_OBJECT

public:
    static constexpr const char *heading = "鼠标手势应用范围";
    static constexpr const char *removeItem = "移除应用及其鼠标手势…";
    static constexpr const char *removeTitle = "移除此应用及其鼠标手势？";
    static constexpr const char *removeMessage = "全局手势不受影响。";

    MouseGestureScopeSidebar(Platform::Desktop &desktop, MouseGestureStore &model, QWidget *parent = nullptr);
};

} // namespace Tavrin

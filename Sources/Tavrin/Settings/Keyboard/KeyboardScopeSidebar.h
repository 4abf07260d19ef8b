#pragma once

#include "Tavrin/Settings/Rules/ScopeList.h"

namespace Tavrin {

class AppModel;

// The keyboard page's list of scopes: all applications, then each application scope in the order
// added, each with its number of rules. A click selects the scope and clears the search; the add
// menus and drops add an application through the model; an application's context menu removes it
// with its rules after a confirmation.
class KeyboardScopeSidebar : public ScopeList {
    Q_OBJECT

public:
    static constexpr const char *heading = "快捷键应用范围";
    static constexpr const char *removeItem = "移除应用及其快捷键…";
    static constexpr const char *removeTitle = "移除此应用？";
    static constexpr const char *removeMessage = "将删除 %1 的专属快捷键，全局规则不受影响。";

    KeyboardScopeSidebar(Platform::Desktop &desktop, AppModel &model, QWidget *parent = nullptr);
};

} // namespace Tavrin

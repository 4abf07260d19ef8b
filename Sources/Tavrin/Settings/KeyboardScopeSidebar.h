#pragma once

#include "LunketCore/AppScope.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <map>
#include <string>

class QVBoxLayout;

namespace Platform {
class Desktop;
}

namespace Tavrin {

class AppModel;
class ApplicationDropTarget;
class ScopeRow;

// The keyboard page's list of scopes: all applications, then each application scope in the order
// added, each with its number of rules. A click selects the scope and clears the search; the add
// menus and drops add an application through the model; an application's context menu removes it
// with its rules after a confirmation. Rows are kept by scope and updated in place.
class KeyboardScopeSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *heading = "快捷键应用范围";
    static constexpr const char *removeItem = "移除应用及其快捷键…";
    static constexpr const char *removeTitle = "移除此应用？";
    static constexpr const char *removeMessage = "将删除 %1 的专属快捷键，全局规则不受影响。";

    KeyboardScopeSidebar(Platform::Desktop &desktop, AppModel &model, QWidget *parent = nullptr);

    ScopeRow &globalRow() { return *global_; }
    // The row of an application scope, or null.
    ScopeRow *row(const std::string &id) const;
    ApplicationDropTarget &dropTarget() { return *drop_; }
    QCoro::Task<void> confirmRemoval(LunketCore::AppScope scope);

private:
    QWidget *buildHeader();
    ScopeRow *makeRow(std::optional<LunketCore::AppScope> scope);
    void update();

    Platform::Desktop &desktop_;
    AppModel &model_;
    ScopeRow *global_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    std::map<std::string, ScopeRow *> rows_;
    ApplicationDropTarget *drop_ = nullptr;
};

} // namespace Tavrin

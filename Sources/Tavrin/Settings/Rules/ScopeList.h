#pragma once

#include "LunketCore/AppScope.h"
#include "Tavrin/Settings/Rules/ScopeRow.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace Platform {
class Desktop;
}

namespace Tavrin {

class ApplicationDropTarget;

// A page's column of scopes: its header, all applications, then each application scope in the
// order added with its number of rules, the line that says which bundle an add waits for, the add
// menu at the foot and drops anywhere on it. A click
// selects a scope; an application's context menu offers its removal, which runs only once the user
// confirms. Rows are kept by scope and updated in place; the owner calls `update` when its model moves.
// The list takes the height the column leaves it, and a newly selected scope is scrolled into view.
class ScopeList : public QWidget {
    Q_OBJECT

public:
    // What the list shows and does, read from the owner's model. Scopes are named by identifier,
    // "*" for all applications.
    struct Source {
        std::function<const std::vector<LunketCore::AppScope> &()> apps;
        std::function<int(const std::string &scope)> count;
        std::function<std::string()> selected;
        std::function<void(const std::string &scope)> select;
        std::function<void(std::vector<std::string> urls)> add;
        // The bundle an add waits for, by its shown name; none when no add waits.
        std::function<std::optional<std::string>()> reading;
        std::function<void(const LunketCore::AppScope &scope)> remove;
    };
    // The parts every scope model answers alike: its scopes, the selection (which clears the search)
    // and adding an application.
    template <typename Model>
    static Source sourceOf(Model &model, std::function<int(const std::string &scope)> count,
                           std::function<void(const LunketCore::AppScope &scope)> remove) {
        using Scopes = std::vector<LunketCore::AppScope>;
        const auto select = [&model](const std::string &scope) {
            model.setSelectedScope(scope);
            model.setSearch("");
        };
        return {.apps = [&model]() -> const Scopes & { return model.configuration().apps; },
                .count = std::move(count),
                .selected = [&model] { return model.selectedScope(); },
                .select = select,
                .add = [&model](std::vector<std::string> urls) { model.addApplications(std::move(urls)); },
                .reading = [&model] { return model.reading(); },
                .remove = std::move(remove)};
    }
    struct Removal {
        QString item;
        QString title;
        std::function<QString(const LunketCore::AppScope &scope)> message;
    };

    ScopeList(Platform::Desktop &desktop, QWidget *header, Source source, Removal removal,
              ScopeRow::Look look, QWidget *parent = nullptr);

    ScopeRow &globalRow() { return *global_; }
    // The row of an application scope, or null.
    ScopeRow *row(const std::string &id) const;
    // The application scopes' rows, in the list's order.
    const std::vector<ScopeRow *> &rows() const { return ordered_; }
    ApplicationDropTarget &dropTarget() { return *drop_; }
    // Asks, then removes the scope when the user confirms.
    QCoro::Task<void> confirmRemoval(LunketCore::AppScope scope);
    void update();

private:
    ScopeRow *makeRow(std::optional<LunketCore::AppScope> scope);
    void showMenu(const LunketCore::AppScope &scope, QPoint at, bool byKeyboard);
    // Scrolls the selected scope's row into view: one just added stands at the bottom of the list.
    void reveal();

    Platform::Desktop &desktop_;
    Source source_;
    Removal removal_;
    ScopeRow::Look look_;
    ScopeRow *global_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    std::map<std::string, ScopeRow *> rows_;
    std::vector<ScopeRow *> ordered_;
    ApplicationDropTarget *drop_ = nullptr;
    QLabel *reading_ = nullptr;
    // The selection last brought into view, and whether the next layout of the list brings it again.
    std::string revealed_;
    bool revealing_ = false;
};

} // namespace Tavrin

// The scope columns of the keyboard's page and the mouse gestures' section.
#include "ShellFixture.h"

#include "Support/WaitFor.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Keyboard/KeyboardScopeSidebar.h"
#include "Tavrin/Settings/Mouse/MouseGestureScopeSidebar.h"

#include <QApplication>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <string>

namespace {

using Tavrin::ScopeList;

class ScopeColumn : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override { model->stop(); }

    // Whether the whole of the scope's row stands in the part of the column's list in view.
    static bool inView(ScopeList &list, const std::string &scope) {
        auto *row = list.row(scope);
        auto *area = list.findChild<QScrollArea *>();
        if (!row || !area || !row->isVisible())
            return false;
        const QRect shown(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
        return area->viewport()->rect().contains(shown);
    }

    std::unique_ptr<Tavrin::InputModel> model;
};

// An application just added, listed at the bottom and selected, is scrolled into view: with more
// than the list holds it stood hidden under the rows above; so is a scope selected off view. In the
// keyboard's column and in the mouse gestures'.
TEST_F(ScopeColumn, AnAddedScopeIsScrolledIntoView) {
    struct Column {
        const char *name;
        std::function<std::unique_ptr<ScopeList>()> make;
        std::function<void(const std::string &url)> add;
        std::function<void(const std::string &scope)> select;
    };
    auto &keyboard = model->keyboard();
    auto &gestures = model->mouseGestures();
    const std::vector<Column> columns{
        {"keyboard", [&] { return std::make_unique<Tavrin::KeyboardScopeSidebar>(desktop, keyboard); },
         [&](const std::string &url) { keyboard.addApplication(url); },
         [&](const std::string &scope) { keyboard.setSelectedScope(scope); }},
        {"mouse gestures",
         [&] { return std::make_unique<Tavrin::MouseGestureScopeSidebar>(desktop, gestures); },
         [&](const std::string &url) { gestures.addApplication(url); },
         [&](const std::string &scope) { gestures.setSelectedScope(scope); }}};
    for (const auto &column : columns) {
        SCOPED_TRACE(column.name);
        const auto list = column.make();
        // The column's height in a short window: a few rows in view.
        list->resize(218, 320);
        list->show();
        QApplication::processEvents();
        std::vector<std::string> ids;
        for (int i = 0; i < 12; ++i) {
            const std::string name =
                std::string(column.name[0] == 'k' ? "Keys" : "Strokes") + std::to_string(i);
            const std::string id = "com.example." + name;
            column.add(desktop.bundles().addApplication("/Applications/" + name + ".app", id));
            ids.push_back(id);
            ASSERT_TRUE(TestSupport::waitFor([&] { return inView(*list, id); })) << "added " << i;
        }
        // The selection of a scope off view, by the model, brings its row in.
        column.select(ids.front());
        EXPECT_TRUE(TestSupport::waitFor([&] { return inView(*list, ids.front()); }));
    }
}

} // namespace

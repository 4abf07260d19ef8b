// The scope columns of the keyboard's page and the mouse gestures' section.
#include "ShellFixture.h"

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Support/WaitFor.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Keyboard/KeyboardScopeSidebar.h"
#include "Tavrin/Settings/Mouse/MouseGestureScopeSidebar.h"
#include "Tavrin/Settings/Rules/ScopeRow.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/LoginItemSettings.h"
#include "Tavrin/Window/TavrinIconRenderer.h"
#include "Tavrin/Window/UnifiedView.h"

#include <QApplication>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <string>

namespace {

using Tavrin::InputModel;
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

// In the window at the height it opens with, the column's list takes room for several rows: the
// brand block under the column, which only decorates, gives its room to a list that would otherwise
// show about one application row (45 points of an 811-point window), and takes it back in a window
// tall enough for both, or on a page without a list.
TEST_F(ScopeColumn, TheListTakesTheRoomOfTheBrandBlockInAShortWindow) {
    Ombrisk::AppearanceModel appearance(Ombrisk::NativeAccentPalette::terracotta, "palette",
                                        desktop.preferences().standard(),
                                        Tavrin::TavrinIconRenderer::builder(desktop), nullptr);
    Tavrin::LoginItemSettings loginItem(desktop.loginItems());
    Tavrin::AppVisibilitySettings visibility(desktop.preferences().standard());
    Tavrin::UnifiedView view(desktop, *model, appearance, loginItem, visibility, nullptr);
    // The shown list (a list of an earlier page is deleted later, as the window's loop goes on).
    const auto shownList = [&]() -> ScopeList * {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto *list : view.findChildren<ScopeList *>())
            if (list->isVisible())
                return list;
        return nullptr;
    };
    const auto rowsArea = [&]() -> QScrollArea * {
        auto *list = shownList();
        return list ? list->findChild<QScrollArea *>() : nullptr;
    };
    view.resize(1290, 811);
    view.show();
    model->setModule(InputModel::keyboardModule);
    ASSERT_TRUE(TestSupport::waitFor([&] { return rowsArea() && rowsArea()->height() > 0; }));
    const int row = shownList()->globalRow().height();
    EXPECT_TRUE(TestSupport::waitFor([&] { return rowsArea()->height() >= 3 * row; }))
        << rowsArea()->height() << " for rows of " << row;
    EXPECT_TRUE(view.brandBlock().isHidden());
    view.resize(1290, 1200);
    EXPECT_TRUE(TestSupport::waitFor([&] { return view.brandBlock().isVisible(); }));
    EXPECT_GE(rowsArea()->height(), 3 * row);
    // At the window's opening size (1 140 × 820, 783 points of content under the desktop's title
    // bar) the list has the block's room already.
    view.resize(1140, 783);
    EXPECT_TRUE(TestSupport::waitFor([&] { return rowsArea()->height() >= 3 * row; }))
        << rowsArea()->height() << " for rows of " << row;
    EXPECT_TRUE(view.brandBlock().isHidden());
    view.resize(1290, 811);
    model->setModule(InputModel::trackpadModule);
    EXPECT_TRUE(TestSupport::waitFor([&] { return view.brandBlock().isVisible(); }));
    model->setModule(InputModel::mouseModule);
    model->setMouseSection(InputModel::gestureSection);
    EXPECT_TRUE(TestSupport::waitFor([&] { return rowsArea() && rowsArea()->height() >= 3 * row; }));
}

} // namespace

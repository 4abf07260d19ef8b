#include "Ombrisk/Widgets/MenuContentView.h"
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Ombrisk/Widgets/NativeMenuStyle.h"

#include "OmbriskWidgets/MenuHelpers.h"
#include "OmbriskWidgets/PixelProbes.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace PopoverMenuTests {

namespace {

using Ombrisk::MenuContentView;
using Ombrisk::NativeMenu;
using Ombrisk::NativeMenuRow;
using OmbriskTests::distance;
using OmbriskTests::over;
using OmbriskTests::pressInMenu;
using OmbriskTests::shownRows;

const QColor accent(0x20, 0x6B, 0xAE);

struct Appearance {
    const char *name;
    QColor window, text;
};
const Appearance light{"light", QColor(236, 236, 236), QColor(0, 0, 0)};
const Appearance dark{"dark", QColor(50, 50, 50), QColor(255, 255, 255)};

QPalette paletteOf(const Appearance &appearance) {
    QPalette palette;
    palette.setColor(QPalette::Window, appearance.window);
    palette.setColor(QPalette::WindowText, appearance.text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    return palette;
}

// One row drawn on its appearance's window colour, 300 × 34.
QImage drawRow(const NativeMenuRow::Content &content, bool highlighted, const Appearance &appearance) {
    QImage image(300, NativeMenuRow::rowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(appearance.window);
    QPainter painter(&image);
    NativeMenuRow::paint(painter, image.rect(), content, highlighted, paletteOf(appearance));
    return image;
}

bool anyPixelNear(const QImage &image, const QRect &area, const QColor &color, int tolerance) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (distance(image.pixelColor(x, y), color) <= tolerance)
                return true;
    return false;
}

struct AccentFixture : ::testing::Test {
    AccentFixture() {
        NativeMenuRow::setAccent([] { return accent; });
    }
    ~AccentFixture() override {
        NativeMenu::shared().close();
        NativeMenuRow::setAccent({});
    }
};

using MenuRowDrawing = AccentFixture;

// The highlight is the palette's accent at 0.14 over the window, only for an enabled row; the
// leading mark is the check mark in the accent whenever the item is marked, else its icon.
TEST_F(MenuRowDrawing, HighlightAndLeadingMarkPerAppearance) {
    QPixmap red(15, 15);
    red.fill(Qt::red);
    const QRect markArea(10, 9, 15, 15);
    const struct {
        const char *name;
        NativeMenuRow::Content content;
        bool highlighted;
        bool tinted, checkMark, icon;
    } cases[] = {
        {"highlighted", {.title = "A"}, true, true, false, false},
        {"not highlighted", {.title = "A"}, false, false, false, false},
        {"disabled under the pointer", {.title = "A", .enabled = false}, true, false, false, false},
        {"marked with an icon",
         {.title = "A", .icon = QIcon(red), .marked = true},
         false,
         false,
         true,
         false},
        {"icon", {.title = "A", .icon = QIcon(red)}, false, false, false, true},
    };
    for (const Appearance *appearance : {&light, &dark})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(appearance->name) + ", " + c.name);
            const QImage row = drawRow(c.content, c.highlighted, *appearance);
            const QColor corner = row.pixelColor(290, 3);
            EXPECT_LE(
                distance(corner, c.tinted ? over(appearance->window, accent, 0.14) : appearance->window), 2)
                << corner.name().toStdString();
            EXPECT_EQ(anyPixelNear(row, markArea, accent, 40), c.checkMark);
            EXPECT_EQ(anyPixelNear(row, markArea, Qt::red, 10), c.icon);
        }
}

TEST_F(MenuRowDrawing, TrailingChevronOrShortcutGlyphs) {
    EXPECT_EQ(NativeMenuRow::shortcutGlyphs(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)), "⇧⌘A");
    EXPECT_EQ(
        NativeMenuRow::shortcutGlyphs(QKeySequence(Qt::META | Qt::ALT | Qt::SHIFT | Qt::CTRL | Qt::Key_K)),
        "⌃⌥⇧⌘K");
    EXPECT_EQ(NativeMenuRow::shortcutGlyphs(QKeySequence(Qt::CTRL | Qt::Key_Comma)), "⌘,");
    const QRect chevronArea(300 - 23, 11, 9, 12), shortcutEnd(300 - 40, 8, 27, 18);
    const auto inked = [](const QImage &image, const QRect &area) {
        return anyPixelNear(image, area, over(light.window, light.text, 0.5), 40);
    };
    const QImage chevron =
        drawRow({.title = "A", .submenu = true, .shortcut = QKeySequence("Ctrl+A")}, false, light);
    EXPECT_TRUE(inked(chevron, chevronArea));
    EXPECT_FALSE(inked(chevron, QRect(300 - 40, 8, 12, 18))) << "a submenu shows no shortcut";
    const QImage shortcut = drawRow({.title = "A", .shortcut = QKeySequence("Ctrl+A")}, false, light);
    EXPECT_TRUE(inked(shortcut, shortcutEnd));
    EXPECT_FALSE(inked(shortcut, QRect(300 - 11, 0, 11, 34))) << "12 points kept free at the right";
}

// A row reads its action afresh and chooses only while the action is enabled; hovering a disabled
// row neither highlights it nor reports it.
TEST_F(MenuRowDrawing, ActivationAndHoverFollowTheItem) {
    QAction item("Item");
    int chosen = 0, hovered = 0;
    NativeMenuRow row(&item, false, [&](QAction *action) { chosen += action == &item; });
    row.hovered = [&] { ++hovered; };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.menuHighlighted());
    QCoreApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.menuHighlighted());
    row.activate();
    item.setEnabled(false);
    row.activate();
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.menuHighlighted());
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(hovered, 1);
}

// Three items and a separator: 8 + 34 + 34 + 12 + 34 + 8; widths within 240…420; hidden items take
// no room but their titles count for the width.
TEST(MenuContentLayout, HeightsAndWidths) {
    QMenu menu;
    menu.addAction("One");
    menu.addAction("Two");
    menu.addSeparator();
    menu.addAction("Three");
    MenuContentView three(menu, nullptr, {}, {});
    EXPECT_EQ(three.height(), 130);
    EXPECT_EQ(three.width(), MenuContentView::minimumWidth);
    EXPECT_EQ(three.rows().size(), 3u);
    EXPECT_EQ(three.rows()[2]->geometry(), QRect(8, 88, 240 - 16, 34));

    QMenu hidden;
    hidden.addAction(QString(200, QLatin1Char('W')))->setVisible(false);
    MenuContentView onlyHidden(hidden, nullptr, {}, {});
    EXPECT_EQ(onlyHidden.size(), QSize(MenuContentView::maximumWidth, 16));
    EXPECT_TRUE(onlyHidden.rows().empty());
}

// A title marked to wrap is shown whole: its row is as tall as its lines with 8 above and below,
// the rows after it move down, and its last line is drawn (ink below the first 34 points). Every
// other title keeps its one line of 34.
TEST(MenuContentLayout, AWrappingTitleTakesTheHeightOfItsLines) {
    QMenu menu;
    auto *message =
        menu.addAction(QString(12, QChar(0x914D)) + QStringLiteral(" ") + QString(60, QChar(0x7F6E)));
    message->setEnabled(false);
    NativeMenuRow::wrapTitle(*message);
    menu.addAction(QString(200, QLatin1Char('W')));
    menu.addAction("Last");
    MenuContentView shown(menu, nullptr, {}, {});
    const auto &rows = shown.rows();
    ASSERT_EQ(rows.size(), 3u);
    const QFontMetrics metrics(NativeMenuRow::font(rows[0]->QWidget::font()));
    const int lines = rows[0]->height() / metrics.height();
    EXPECT_GE(lines, 3);
    EXPECT_NEAR(rows[0]->height(), lines * metrics.height() + 2 * NativeMenuRow::wrapPadding,
                metrics.height() / 2);
    EXPECT_EQ(rows[1]->geometry(),
              QRect(8, 8 + rows[0]->height(), shown.width() - 16, NativeMenuRow::rowHeight));
    EXPECT_EQ(rows[2]->y(), rows[1]->y() + NativeMenuRow::rowHeight);
    EXPECT_EQ(shown.height(), rows[2]->y() + NativeMenuRow::rowHeight + 8);

    QImage image(rows[0]->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(light.window);
    QPainter painter(&image);
    painter.setFont(rows[0]->QWidget::font());
    NativeMenuRow::paint(painter, image.rect(), NativeMenuRow::content(*message, false), false,
                         paletteOf(light));
    painter.end();
    const QColor disabledInk(128, 128, 128);
    EXPECT_TRUE(anyPixelNear(image, QRect(32, image.height() - 8 - metrics.height(), 200, metrics.height()),
                             disabledInk, 60));
    EXPECT_FALSE(anyPixelNear(image, QRect(image.width() - 39, 0, 39, image.height()), disabledInk, 60))
        << "the lines end where a one-line title is cut";
}

// A section's title (`addSection`) is a heading of 28 over its rows, set apart from the rows before
// it by a separator's 12: 8 + 28 + 34 + 34 + 12 + 28 + 34 + 8. It is no row: the arrows pass it and
// nothing chooses it.
TEST(MenuContentLayout, ASectionTitleIsAHeadingOverItsRowsThatIsNeverChosen) {
    QMenu menu;
    menu.addSection("Keys");
    menu.addAction("One");
    menu.addAction("Two");
    menu.addSection("Apps");
    menu.addAction("Three");
    std::vector<QString> chosen;
    MenuContentView view(menu, menu.actions()[2], {}, [&](QAction *item) { chosen.push_back(item->text()); });
    EXPECT_EQ(view.height(), 186);
    ASSERT_EQ(view.sections().size(), 2u);
    EXPECT_EQ(view.sections()[0]->geometry(), QRect(8, 8, view.width() - 16, 28));
    EXPECT_EQ(view.sections()[1]->geometry(), QRect(8, 116, view.width() - 16, 28));
    ASSERT_EQ(view.rows().size(), 3u);
    EXPECT_EQ(view.rows()[2]->y(), 144);
    OmbriskTests::press(&view, Qt::Key_Down);
    EXPECT_EQ(view.focused(), 2) << "from Two past the heading to Three";
    OmbriskTests::press(&view, Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<QString>{"Three"});
}

// A list taller than its room shows that much and scrolls: it opens with the chosen row in the
// middle, the arrows keep the focused row whole between the bands at its ends (through the last
// row and round to the first), the wheel scrolls, and a press on a band scrolls a row without
// choosing what lies under it. Every row stays in the list, in view or not.
TEST(MenuContentLayout, AListTallerThanItsRoomScrollsAndKeepsTheFocusInView) {
    QMenu menu;
    for (int i = 0; i < 40; ++i)
        menu.addAction(QStringLiteral("Item %1").arg(i));
    int chosen = 0;
    MenuContentView view(menu, menu.actions()[30], {}, [&](QAction *) { ++chosen; });
    EXPECT_EQ(view.contentHeight(), 8 + 40 * 34 + 8);
    view.limitHeight(300);
    EXPECT_EQ(view.height(), 300);
    EXPECT_EQ(view.rows().size(), 40u);
    const auto inView = [&](int index) {
        const QRect row = view.rows()[std::size_t(index)]->geometry();
        return row.top() >= 8 && row.bottom() < 300 - 8;
    };
    EXPECT_TRUE(inView(30));
    EXPECT_NEAR(view.rows()[30]->geometry().center().y(), 150, 1) << "opens with the choice in the middle";
    for (int next = 31; next < 40; ++next) {
        OmbriskTests::press(&view, Qt::Key_Down);
        EXPECT_EQ(view.focused(), next);
        EXPECT_TRUE(inView(next)) << next;
    }
    EXPECT_EQ(view.scrollOffset(), view.maximumScroll());
    EXPECT_EQ(view.rows()[39]->geometry().bottom(), 300 - 8 - 1);
    OmbriskTests::press(&view, Qt::Key_Down);
    EXPECT_EQ(view.focused(), 0);
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(view.rows()[0]->y(), 8);

    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(view.scrollOffset(), NativeMenuRow::rowHeight);
    EXPECT_EQ(view.rows()[0]->y(), 8 - NativeMenuRow::rowHeight);

    auto *band = view.childAt(QPoint(100, 295));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(view.rows().end(), std::find(view.rows().begin(), view.rows().end(), band))
        << "the band, not the row passing under it, takes the press";
    QMouseEvent press(QEvent::MouseButtonPress, band->mapFrom(&view, QPointF(100, 295)), QPointF(100, 295),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(band, &press);
    EXPECT_EQ(view.scrollOffset(), 2 * NativeMenuRow::rowHeight);
    EXPECT_EQ(chosen, 0);
    EXPECT_NE(view.childAt(QPoint(100, 150)), band) << "the rows between the bands keep the pointer";
}

class PopoverMenu : public AccentFixture {
protected:
    PopoverMenu() {
        auto add = [&](QMenu &to, const char *title) {
            auto *item = to.addAction(title);
            QObject::connect(item, &QAction::triggered, [this, title] {
                log +=
                    std::string("chose ") + title + (NativeMenu::shared().isOpen() ? " while open; " : "; ");
            });
            return item;
        };
        add(root, "One");
        add(root, "Off")->setEnabled(false);
        more.setTitle("More");
        add(more, "Deep");
        root.addMenu(&more);
        add(root, "Last");
    }
    void open(QAction *selected = nullptr) {
        NativeMenu::shared().show(root, QRect(100, 0, 30, 25), selected, [this] { log += "dismissed; "; });
    }
    QMenu root, more;
    std::string log;
};

// Keys as a user presses them, and what the popover shows after each.
TEST_F(PopoverMenu, KeyboardNavigationSubmenusAndEscape) {
    const struct {
        Qt::Key key;
        const char *shown;
    } script[] = {
        {Qt::Key_Down, "[One] Off More Last"},
        {Qt::Key_Down, "One Off [More] Last"}, // the disabled row is passed over
        {Qt::Key_Up, "[One] Off More Last"},
        {Qt::Key_Up, "One Off More [Last]"}, // wraps
        {Qt::Key_Up, "One Off [More] Last"},
        {Qt::Key_Right, "Deep"}, // the submenu replaces the content, without focus
        {Qt::Key_Down, "[Deep]"},
        {Qt::Key_Left, "One Off More Last"}, // back to a rebuilt parent, without focus
        {Qt::Key_Left, "closed"},            // back at the root closes
    };
    open();
    EXPECT_EQ(shownRows(), "One Off More Last");
    for (const auto &step : script) {
        pressInMenu(step.key);
        EXPECT_EQ(shownRows(), step.shown) << "after key " << step.key;
    }
    EXPECT_EQ(log, "dismissed; ");

    log.clear();
    open();
    pressInMenu(Qt::Key_Down);
    pressInMenu(Qt::Key_Down);
    pressInMenu(Qt::Key_Return);
    pressInMenu(Qt::Key_Escape); // Escape closes every level
    EXPECT_EQ(shownRows(), "closed");
    EXPECT_EQ(log, "dismissed; ");
}

TEST_F(PopoverMenu, AChoiceClosesFirstThenRunsTheActionWithoutDismissing) {
    open();
    pressInMenu(Qt::Key_Down);
    pressInMenu(Qt::Key_Return);
    EXPECT_EQ(log, "chose One; ");
    EXPECT_FALSE(NativeMenu::shared().isOpen());

    log.clear();
    open();
    pressInMenu(Qt::Key_Up);
    pressInMenu(Qt::Key_Up);
    pressInMenu(Qt::Key_Space); // into "More"
    NativeMenu::shared().contentView()->rows()[0]->click();
    EXPECT_EQ(log, "chose Deep; ");
}

TEST_F(PopoverMenu, SelectedItemIsMarkedAndFocusedUnlessDisabled) {
    open(root.actions()[3]);
    EXPECT_EQ(shownRows(), "One Off More [Last]");
    EXPECT_TRUE(NativeMenu::shared().contentView()->rows()[3]->selected());
    open(root.actions()[1]); // the old menu is dismissed first
    EXPECT_EQ(log, "dismissed; ");
    EXPECT_TRUE(NativeMenu::shared().contentView()->rows()[1]->selected());
    EXPECT_EQ(shownRows(), "One Off More Last");
    pressInMenu(Qt::Key_Down);
    EXPECT_EQ(shownRows(), "[One] Off More Last");
}

TEST_F(PopoverMenu, WithEveryItemDisabledOnlyEscapeActs) {
    for (auto *item : root.actions())
        item->setEnabled(false);
    open();
    for (const auto key :
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Space, Qt::Key_Right, Qt::Key_Left})
        pressInMenu(key);
    EXPECT_EQ(shownRows(), "One Off More Last");
    EXPECT_EQ(log, "");
    pressInMenu(Qt::Key_Escape);
    EXPECT_EQ(log, "dismissed; ");
}

// Closing the popover window as the desktop does for a click outside dismisses the menu once.
TEST_F(PopoverMenu, ClosedFromOutsideDismissesOnce) {
    open();
    NativeMenu::shared().popover()->hide();
    EXPECT_FALSE(NativeMenu::shared().isOpen());
    NativeMenu::shared().close();
    EXPECT_EQ(log, "dismissed; ");
}

TEST(PopoverPlacement, UnderTheAnchorAboveWhenNoRoomAndInsideTheScreen) {
    const QRect screen(0, 25, 1440, 875);
    using Ombrisk::MenuContentController;
    EXPECT_EQ(MenuContentController::placement(QRect(1000, 0, 30, 25), QSize(240, 130), screen),
              QPoint(895, 25));
    EXPECT_EQ(MenuContentController::placement(QRect(1400, 0, 30, 25), QSize(240, 130), screen),
              QPoint(1200, 25));
    EXPECT_EQ(MenuContentController::placement(QRect(100, 850, 100, 30), QSize(240, 130), screen),
              QPoint(30, 720));
}

// A menu may take the larger room beside its anchor, or the whole height where neither side has
// room for a few rows; shown, a long menu stays inside the screen's available area.
TEST(PopoverPlacement, AMenuTakesTheLargerRoomBesideItsAnchorAndStaysOnTheScreen) {
    using Ombrisk::MenuContentController;
    const QRect screen(0, 25, 1440, 811);
    EXPECT_EQ(MenuContentController::room(QRect(600, 100, 200, 30), screen), 835 - 129);
    EXPECT_EQ(MenuContentController::room(QRect(600, 700, 200, 30), screen), 700 - 25);
    EXPECT_EQ(MenuContentController::room(QRect(0, 25, 100, 720), screen), 811) << "neither side has room";

    QMenu menu;
    for (int i = 0; i < 60; ++i)
        menu.addAction(QStringLiteral("Item %1").arg(i));
    NativeMenu::shared().show(menu, QRect(100, 30, 200, 30), menu.actions()[45]);
    const auto *popover = NativeMenu::shared().popover();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(popover->geometry())) << "the popover stands in the available area";
    EXPECT_LT(popover->height(), NativeMenu::shared().contentView()->contentHeight());
    EXPECT_EQ(shownRows().find("[Item 45]") != std::string::npos, true);
    NativeMenu::shared().close();
}

// Standard menus get rows 34 high sharing one width of 260…440; separators keep the standard look.
TEST(MenuStyle, StandardMenusGetKitRows) {
    Ombrisk::NativeMenuStyle::install();
    Ombrisk::NativeMenuStyle::install();
    ASSERT_TRUE(Ombrisk::NativeMenuStyle::installed());
    QMenu menu;
    auto *quit = menu.addAction("Quit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    auto *separator = menu.addSeparator();
    QMenu sub("Sub");
    sub.addAction(QString(60, QLatin1Char('W')));
    menu.addMenu(&sub);
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(menu.actionGeometry(quit).height(), NativeMenuRow::rowHeight);
    EXPECT_EQ(menu.actionGeometry(quit).width(), Ombrisk::NativeMenuStyle::minimumWidth);
    EXPECT_LT(menu.actionGeometry(separator).height(), NativeMenuRow::rowHeight);
    EXPECT_EQ(Ombrisk::NativeMenuStyle::rowWidth(sub), Ombrisk::NativeMenuStyle::maximumWidth);
    menu.close();
}

} // namespace

} // namespace PopoverMenuTests

#include "Ombrisk/Widgets/NativeFocusRingView.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Keyboard/RuleEditor.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Mouse/MouseGestureEditor.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"
#include "Tavrin/Settings/Trackpad/MappingEditor.h"
#include "Tavrin/Trackpad/Store.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

using Domvel::Action;

namespace RuleSheetsTests {

namespace {

SystemValues::AppEvent key(std::uint16_t keyCode, std::uint64_t flags, const char *characters) {
    SystemValues::AppEvent event;
    event.type = 10;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    event.charactersIgnoringModifiers = characters;
    return event;
}

void record(Tavrin::KeyboardShortcutRecorder &recorder, const SystemValues::AppEvent &event) {
    recorder.button().beginRecording();
    recorder.button().record(event);
}

// The models the three editor sheets edit, over one fake desktop.
struct Models {
    PlatformFakes::FakeDesktop desktop;
    TestSupport::TemporaryFolder folder;
    Tavrin::AppModel keyboard{desktop, Tavrin::LaunchOptions({})};
    Tavrin::MouseGestureStore gestures{desktop, folder.path()};
    Tavrin::TrackpadDispatch dispatch{desktop, {}};
    Tavrin::Store trackpad{desktop, dispatch, {}};
};

// Each editor with an edit its save button would store, a letter typed in its first text field,
// then Return (or keypad Enter), and whether that stored the edit: only the keyboard rule editor
// binds its save to Return; in the other two a name confirmed with Return must not save a
// half-finished edit.
TEST(SheetKeys, ReturnSavesTheKeyboardRuleOnlyAndNothingInTheGestureEditors) {
    Models models;
    auto &[desktop, folder, keyboard, gestures, dispatch, trackpad] = models;

    struct Case {
        const char *sheet;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<std::string()> stored;
        bool saves;
    };
    Sorvik::MouseGestureRule gesture("名称", Sorvik::MousePattern::caret, Action::back);
    gesture.button = Sorvik::MouseGestureButton::middle;
    ASSERT_TRUE(gestures.save(gesture));
    // A new trigger for each rule, as a second rule of the same one would be refused.
    const std::vector<SystemValues::AppEvent> triggers{key(4, 0x40000 | 0x80000, "h"),
                                                       key(38, 0x40000 | 0x80000, "j")};
    std::size_t made = 0;
    const std::vector<Case> cases{
        {"keyboard rule",
         [&]() -> std::unique_ptr<QDialog> {
             keyboard.newRule();
             auto editor = std::make_unique<Tavrin::RuleEditor>(desktop, keyboard, *keyboard.editing());
             record(editor->sourceRecorder(), triggers.at(made++));
             record(editor->targetRecorder(), key(123, 0, ""));
             return editor;
         },
         [&] { return std::to_string(keyboard.configuration().rules.size()); }, true},
        {"mouse gesture",
         [&]() -> std::unique_ptr<QDialog> {
             return std::make_unique<Tavrin::MouseGestureEditor>(desktop, gestures, gesture);
         },
         [&] { return gestures.configuration().rules.back().name; }, false},
        {"trackpad mapping",
         [&]() -> std::unique_ptr<QDialog> {
             trackpad.setMappings({}); // no stored gesture for the new one to clash with
             return std::make_unique<Tavrin::MappingEditor>(
                 desktop, trackpad,
                 Trelkit::Mapping{"*", Trelkit::Gesture{3, Trelkit::Motion::tap}, Action::middleClick});
         },
         [&] { return std::to_string(trackpad.mappings().size()); }, false},
    };
    // Return, and Enter of the keypad, which comes with the keypad's modifier.
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[]{{"Return", Qt::Key_Return, Qt::NoModifier}, {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto &k : keys)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.sheet) + ", " + k.name);
            auto sheet = c.open();
            sheet->show();
            QApplication::processEvents();
            const auto before = c.stored();
            auto *field = sheet->findChild<QLineEdit *>();
            ASSERT_NE(field, nullptr);
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(field, &typed);
            // The key as the sheet receives it once the field has passed it on (not every first
            // field of the three passes it on, so it is sent to the sheet itself).
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
            QApplication::sendEvent(sheet.get(), &press);
            QApplication::processEvents();
            EXPECT_EQ(c.stored() != before, c.saves);
            EXPECT_EQ(sheet->isVisible(), !c.saves);
        }
}

// A name of nothing but white space, whichever spaces and line breaks, is no name: both editors
// save the automatic one (the keyboard rule its trigger and action, the gesture its action's title).
TEST(SheetNames, ANameOfAnyWhiteSpaceTakesTheAutomaticNameInBothEditors) {
    PlatformFakes::FakeDesktop desktop;
    TestSupport::TemporaryFolder folder;
    Tavrin::AppModel keyboard(desktop, Tavrin::LaunchOptions({}));
    const auto presets = keyboard.configuration().rules.size();
    keyboard.newRule();
    {
        Tavrin::RuleEditor first(desktop, keyboard, *keyboard.editing());
        record(first.sourceRecorder(), key(4, 0x40000 | 0x80000, "h"));
        record(first.targetRecorder(), key(123, 0, ""));
        first.saveButton().click();
    }
    ASSERT_EQ(keyboard.configuration().rules.size(), presets + 1);
    Tavrin::MouseGestureStore gestures(desktop, folder.path());
    Sorvik::MouseGestureRule gesture("名称", Sorvik::MousePattern::caret, Action::back);
    gesture.button = Sorvik::MouseGestureButton::middle;
    ASSERT_TRUE(gestures.save(gesture));

    for (const char *blank : {"\u3000\u3000", "\u00a0", " \t\r\n", "\u2003\u3000\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        auto rule = keyboard.configuration().rules.back();
        rule.name = blank;
        keyboard.setEditing(rule);
        Tavrin::RuleEditor ruleEditor(desktop, keyboard, rule);
        ruleEditor.saveButton().click();
        EXPECT_EQ(keyboard.configuration().rules.back().name, "按一次 ⌃⌥H → 发送 ←");

        gesture.name = blank;
        Tavrin::MouseGestureEditor gestureEditor(desktop, gestures, gesture);
        gestureEditor.saveButton().click();
        EXPECT_EQ(gestures.configuration().rules.back().name, "后退");
    }
}

// The controls Tab reaches in a sheet, in the order it reaches them: the window's focus chain as
// Tab walks it, only what is shown, enabled and takes the focus from the keyboard.
std::vector<QWidget *> tabStops(QWidget &sheet) {
    std::vector<QWidget *> stops;
    for (QWidget *w = sheet.nextInFocusChain(); w != &sheet; w = w->nextInFocusChain())
        if (w->window() == &sheet && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            stops.push_back(w);
    return stops;
}

QString describe(const QWidget &w) {
    const QString name = w.property(Platform::AccessibilityProperties::identifier).toString();
    return QString::fromLatin1(w.metaObject()->className()) + QLatin1Char(' ') +
           (name.isEmpty() ? w.accessibleName() : name);
}

// The first two stops Tab reaches in that order that run against the sheet's layout, top to bottom
// and left to right along a row; empty when Tab walks the sheet in reading order.
std::string outOfOrder(QWidget &sheet) {
    const auto stops = tabStops(sheet);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const QRect a(stops[i - 1]->mapTo(&sheet, QPoint()), stops[i - 1]->size());
        const QRect b(stops[i]->mapTo(&sheet, QPoint()), stops[i]->size());
        const bool below = b.center().y() > a.bottom();
        const bool sameRow = b.center().y() >= a.top() && b.center().y() <= a.bottom();
        if (!below && !(sameRow && b.left() >= a.right()))
            return describe(*stops[i - 1]).toStdString() + " then " + describe(*stops[i]).toStdString();
    }
    return {};
}

// The three editors, each over one rule of its kind: the keyboard model's rule being edited, and
// the given gesture and mapping.
std::vector<std::pair<const char *, std::unique_ptr<QDialog>>>
threeSheets(Models &models, const Sorvik::MouseGestureRule &gesture, const Trelkit::Mapping &mapping) {
    auto &[desktop, folder, keyboard, gestures, dispatch, trackpad] = models;
    std::vector<std::pair<const char *, std::unique_ptr<QDialog>>> sheets;
    sheets.emplace_back("keyboard rule",
                        std::make_unique<Tavrin::RuleEditor>(desktop, keyboard, *keyboard.editing()));
    sheets.emplace_back("mouse gesture",
                        std::make_unique<Tavrin::MouseGestureEditor>(desktop, gestures, gesture));
    sheets.emplace_back("trackpad mapping",
                        std::make_unique<Tavrin::MappingEditor>(desktop, trackpad, mapping));
    return sheets;
}

// Tab walks each editor in reading order, top to bottom and left to right along a row, every
// control once: where a focus chain runs against the layout, a keyboard user jumps about the sheet.
TEST(SheetFocus, TabWalksEachSheetInReadingOrder) {
    Models models;
    auto &[desktop, folder, keyboard, gestures, dispatch, trackpad] = models;
    Sorvik::MouseGestureRule gesture("名称", Sorvik::MousePattern::caret, Action::openResource);
    gesture.resource = "https://example.com";
    gesture.button = Sorvik::MouseGestureButton::middle;
    ASSERT_TRUE(gestures.save(gesture));
    Trelkit::Mapping mapping{"*", Trelkit::Gesture{3, Trelkit::Motion::tap}, Action::shortcut};
    trackpad.setMappings({mapping});
    keyboard.newRule();

    auto sheets = threeSheets(models, gesture, mapping);
    for (auto &[title, sheet] : sheets) {
        SCOPED_TRACE(title);
        sheet->show();
        QApplication::processEvents();
        ASSERT_GE(tabStops(*sheet).size(), 6u);
        std::string failing;
        EXPECT_TRUE(TestSupport::waitFor([&] { return (failing = outOfOrder(*sheet)).empty(); })) << failing;
        sheet->close();
    }
}

// Rows that appear while a sheet is open take their place in Tab's order: the address field that
// choosing "打开网址 / 文件 / 文件夹" adds came after the sheet's buttons, in each of the three sheets.
TEST(SheetFocus, RowsAnActionAddsTakeTheirPlaceInTabOrder) {
    Models models;
    auto &[desktop, folder, keyboard, gestures, dispatch, trackpad] = models;
    Sorvik::MouseGestureRule gesture("名称", Sorvik::MousePattern::caret, Action::back);
    gesture.button = Sorvik::MouseGestureButton::middle;
    ASSERT_TRUE(gestures.save(gesture));
    const Trelkit::Mapping mapping{"*", Trelkit::Gesture{3, Trelkit::Motion::tap}, Action::middleClick};
    keyboard.newRule();

    auto sheets = threeSheets(models, gesture, mapping);
    for (auto &[title, sheet] : sheets) {
        SCOPED_TRACE(title);
        sheet->show();
        QApplication::processEvents();
        auto *picker = sheet->findChild<Tavrin::ActionPicker *>();
        ASSERT_NE(picker, nullptr);
        const int resource = picker->findText(QStringLiteral("打开网址 / 文件 / 文件夹"));
        ASSERT_GE(resource, 0);
        picker->setCurrentIndex(resource);
        emit picker->activated(resource);
        const auto hasField = [&] {
            const auto stops = tabStops(*sheet);
            return std::any_of(stops.begin(), stops.end(), [](QWidget *w) {
                return w->property(Platform::AccessibilityProperties::identifier).toString() ==
                       "actionParameters.resource";
            });
        };
        ASSERT_TRUE(TestSupport::waitFor(hasField));
        std::string failing;
        EXPECT_TRUE(TestSupport::waitFor([&] { return (failing = outOfOrder(*sheet)).empty(); })) << failing;
        sheet->close();
    }
}

// The switch at the foot of a sheet and its label keep the focus ring's width of ground between the
// switch's ring and the label: the ring ran into the label's text.
TEST(SheetFocus, TheSwitchsRingKeepsClearOfItsLabel) {
    Models models;
    auto &[desktop, folder, keyboard, gestures, dispatch, trackpad] = models;
    Sorvik::MouseGestureRule gesture("名称", Sorvik::MousePattern::caret, Action::back);
    gesture.button = Sorvik::MouseGestureButton::middle;
    ASSERT_TRUE(gestures.save(gesture));
    keyboard.newRule();
    std::vector<std::tuple<const char *, std::unique_ptr<QDialog>, QString>> sheets;
    sheets.emplace_back("keyboard rule",
                        std::make_unique<Tavrin::RuleEditor>(desktop, keyboard, *keyboard.editing()),
                        QStringLiteral("启用这条规则"));
    sheets.emplace_back("mouse gesture",
                        std::make_unique<Tavrin::MouseGestureEditor>(desktop, gestures, gesture),
                        QStringLiteral("启用此手势"));
    for (auto &[title, sheet, text] : sheets) {
        SCOPED_TRACE(title);
        sheet->show();
        QApplication::processEvents();
        const auto in = [&](const QWidget &w) { return QRect(w.mapTo(sheet.get(), QPoint()), w.size()); };
        const Tavrin::BoundSwitch *toggle = nullptr;
        for (const auto *candidate : sheet->findChildren<Tavrin::BoundSwitch *>())
            if (candidate->accessibleName() == text)
                toggle = candidate;
        ASSERT_NE(toggle, nullptr);
        const QLabel *label = nullptr;
        for (const auto *candidate : sheet->findChildren<QLabel *>())
            if (candidate->text() == text)
                label = candidate;
        ASSERT_NE(label, nullptr);
        const int room = 2 * int(Ombrisk::NativeFocusRingView::width);
        const QRect ring = in(*toggle).adjusted(-room, 0, room, 0);
        EXPECT_FALSE(ring.intersects(in(*label)))
            << "switch " << in(*toggle).left() << "…" << in(*toggle).right() << ", label "
            << in(*label).left() << "…" << in(*label).right();
    }
}

} // namespace

} // namespace RuleSheetsTests

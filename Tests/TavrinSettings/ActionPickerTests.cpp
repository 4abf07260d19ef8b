/*
 * Checks the settings controls that choose a rule's action and fill in what that action needs.
 * Bindings made by bind() tie the controls to plain variables of the test, so a choice is checked
 * by reading the variable and an outside change by refreshing the control. The picker is driven
 * through the one shared native menu, which has to be closed again between openings. The parameter
 * rows take their files from a fake desktop, whose panel answer is set before the button is
 * clicked.
 */
#include "Ombrisk/Widgets/MenuContentView.h"
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/OptionalBindings.h"
#include "Tavrin/Settings/Rules/ActionParameters.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gmock/gmock.h>

using Domvel::Action;
using Tavrin::ActionParameters;
using Tavrin::Binding;

namespace {

// Both functions keep a reference to value, so it has to outlive the control bound to it. Writes
// land in the variable at once, which lets a test read the result right after an event.
template <typename T> Binding<T> bind(T &value) {
    return {[&value] { return value; }, [&value](const T &next) { value = next; }};
}

// Collects the label texts, then the button texts, from the whole tree below widget. Hidden
// descendants are found as well, so a match tells that the text is there, not that it is on
// screen.
QStringList texts(const QWidget &widget) {
    QStringList found;
    for (const auto *label : widget.findChildren<QLabel *>())
        found << label->text();
    for (const auto *button : widget.findChildren<QAbstractButton *>())
        found << button->text();
    return found;
}

// The menu holds five sections in the categories' order, every action once under its own; the
// section titles are never chosen. A choice writes the action, and the picker keeps one width
// (its longest title's) whichever action it shows.
TEST(ActionPicker, ListsFiveSectionsWithEveryActionOnceAndWritesTheChoice) {
    Action action = Action::shortcut;
    Tavrin::ActionPicker picker(bind(action));
    EXPECT_EQ(picker.currentText(), QStringLiteral("自定义快捷键"));
    std::vector<std::pair<QString, int>> sections;
    int actions = 0;
    for (const auto *item : picker.menu().actions()) {
        // A separator carries a section's title and opens its count at 0; the items after it add
        // to that last count. The menu therefore has to begin with a separator, or back() would be
        // called on an empty vector.
        if (item->isSeparator())
            sections.emplace_back(item->text(), 0);
        else
            ++sections.back().second, ++actions;
    }
    EXPECT_THAT(sections, testing::ElementsAre(std::pair(QStringLiteral("按键与导航"), 7),
                                               std::pair(QStringLiteral("应用与文件"), 3),
                                               std::pair(QStringLiteral("窗口管理"), 16),
                                               std::pair(QStringLiteral("桌面与系统"), 9),
                                               std::pair(QStringLiteral("音量与媒体"), 6)));
    EXPECT_EQ(actions, 41);
    const QSize before = picker.sizeHint();
    const int open = picker.findText(QStringLiteral("打开 / 切换应用"));
    picker.activated(open);
    EXPECT_EQ(action, Action::openApplication);
    EXPECT_EQ(picker.currentIndex(), open);
    // Index 0 is the title 按键与导航, as the menu begins with a separator.
    picker.setCurrentIndex(0);
    EXPECT_EQ(picker.currentIndex(), open) << "a section title is never the choice";
    EXPECT_EQ(picker.sizeHint(), before);
}

// Every key that opens the list opens it and changes nothing: the action is chosen in the open
// list only, where the section titles are passed over.
TEST(ActionPicker, ItsKeysOpenTheListAndOnlyAChoiceInItChangesTheAction) {
    Action action = Action::shortcut;
    Tavrin::ActionPicker picker(bind(action));
    picker.show();
    for (const auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent returns once the key is handled, so the menu's state can be checked straight
        // away.
        QCoreApplication::sendEvent(&picker, &press);
        EXPECT_TRUE(Ombrisk::NativeMenu::shared().isOpen());
        EXPECT_EQ(action, Action::shortcut);
        EXPECT_EQ(picker.currentText(), QStringLiteral("自定义快捷键"));
        // The menu is shared, so one left open would make isOpen() true for the next key whatever
        // that key did.
        Ombrisk::NativeMenu::shared().close();
    }
    picker.showPopup();
    auto *list = Ombrisk::NativeMenu::shared().contentView();
    // Starting at 自定义快捷键, the first Down reaches 插入表情 and the second skips the heading 应用与文件 to
    // land on 打开 / 切换应用.
    for (int step = 0; step < 2; ++step) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &down);
    }
    QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &choose);
    EXPECT_FALSE(Ombrisk::NativeMenu::shared().isOpen());
    EXPECT_EQ(action, Action::openApplication) << "past 插入表情 and the heading 应用与文件";
    EXPECT_EQ(picker.currentText(), QStringLiteral("打开 / 切换应用"));
}

// An unset optional reads as "" or false. The two differ on writing: "" puts resource back to
// nullopt, while false is kept in hide as a value, so a switch turned on and off again is not the
// same as one never touched.
TEST(OptionalBindings, AnEmptiedTextRemovesTheFieldAndATouchedSwitchStoresFalse) {
    std::optional<std::string> resource;
    std::optional<bool> hide;
    auto text = Tavrin::orEmpty(bind(resource));
    auto flag = Tavrin::orFalse(bind(hide));
    EXPECT_EQ(text.read(), "");
    EXPECT_FALSE(flag.read());
    text.write("/tmp");
    flag.write(true);
    EXPECT_EQ(resource, "/tmp");
    text.write("");
    flag.write(false);
    EXPECT_EQ(resource, std::nullopt);
    EXPECT_EQ(hide, std::optional(false));
}

class Parameters : public ::testing::Test {
protected:
    PlatformFakes::FakeDesktop desktop;
    std::string resource, bundleID;
    bool hide = false;
    // Declared last because it is built from the desktop and from bindings to the strings and the
    // flag above; being destroyed first, it never outlives them.
    ActionParameters parameters{desktop, {bind(resource), bind(bundleID), bind(hide)}};
};

TEST_F(Parameters, ShowTheRowsOfTheActionOnly) {
    struct Case {
        Action action;
        std::vector<const char *> shown;
    };
    for (const auto &c :
         std::vector<Case>{{Action::openApplication,
                            {"尚未选择目标应用", "未运行时启动，已运行时切到前台", "选择应用…",
                             "应用已在前台时，再次按下则隐藏"}},
                           {Action::openResource, {"选择文件 / 文件夹…"}},
                           {Action::volumeUp, {"长按快捷键可连续调整音量，效果取决于当前输出设备。"}},
                           {Action::mute, {"每次按下执行一次，作用于系统当前媒体播放目标。"}},
                           {Action::restoreLayout,
                            {"恢复本次运行中，这个窗口连续调整前的位置与大小；恢复后开始记录下一次布局。"}},
                           {Action::previousDisplay,
                            {"按屏幕位置从左到右循环移动，保留窗口相对位置和大小。需要两块独立显示器。"}},
                           {Action::hideDesktopFiles, {"切换桌面文件显示会重新启动访达。"}},
                           {Action::shortcut, {}},
                           {Action::back, {}},
                           {Action::maximize, {}}}) {
        SCOPED_TRACE(std::string(c.action.rawValue()));
        parameters.setAction(c.action);
        for (const char *text : c.shown)
            EXPECT_TRUE(texts(parameters).contains(QString::fromUtf8(text))) << text;
        // An action with nothing to show hides the whole widget, as the empty lists of shortcut,
        // back and maximize expect.
        EXPECT_EQ(!parameters.isHidden(), !c.shown.empty());
    }
}

TEST_F(Parameters, ChoosingAnApplicationWritesItsPathAndIdentifier) {
    desktop.bundles().addApplication("/Applications/Safari.app", "com.apple.Safari");
    parameters.setAction(Action::openApplication);
    auto *choose = parameters.findChild<QPushButton *>();
    desktop.filePanels().answerOpen(std::nullopt);
    choose->click();
    EXPECT_EQ(resource, "");
    desktop.filePanels().answerOpen(std::vector<std::string>{"/Applications/Safari.app"});
    choose->click();
    // The bundle is read off the main thread; the name line says so meanwhile.
    const auto named = [&] { return texts(parameters).contains(QStringLiteral("Safari")); };
    // The click returns before the bundle has been read, so the strings are compared only once the
    // name line shows Safari.
    ASSERT_TRUE(TestSupport::waitFor(named));
    EXPECT_EQ(resource, "/Applications/Safari.app");
    EXPECT_EQ(bundleID, "com.apple.Safari");
    const auto request = desktop.filePanels().requests().back().options;
    EXPECT_EQ(request.title, "选择目标应用");
    EXPECT_EQ(request.startFolder, "/Applications");
    EXPECT_FALSE(request.multiple);
    // Not an application: nothing changes.
    desktop.filePanels().answerOpen(std::vector<std::string>{"/Users/me/notes.txt"});
    choose->click();
    ASSERT_TRUE(TestSupport::waitFor(named));
    EXPECT_EQ(resource, "/Applications/Safari.app");
}

// The name line is the bundle's last component without its extension, whatever the path ends in.
TEST_F(Parameters, TheApplicationRowNamesTheBundleOfAnyPathSpelling) {
    parameters.setAction(Action::openApplication);
    for (const auto &[path, name] :
         std::vector<std::pair<std::string, const char *>>{{"/Applications/Safari.app", "Safari"},
                                                           {"/Applications/Safari.app/", "Safari"},
                                                           {"/Applications/Safari.app//", "Safari"},
                                                           {"/Applications/My.Tool.app/", "My.Tool"},
                                                           {"/Applications/Utilities", "Utilities"}}) {
        SCOPED_TRACE(path);
        // Written behind the widget's back, so refresh() has to make it read the binding again.
        // Only the last extension goes: "/Applications/My.Tool.app/" gives "My.Tool", and
        // "Utilities", having none, stays whole.
        resource = path;
        parameters.refresh();
        EXPECT_TRUE(texts(parameters).contains(QString::fromUtf8(name)));
    }
}

TEST_F(Parameters, AResourceIsTypedOrChosenFromFilesAndFolders) {
    parameters.setAction(Action::openResource);
    auto *field = parameters.findChild<Tavrin::BoundLineEdit *>();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("https://网址 或 /本地路径"));
    field->setText(QStringLiteral("https://example.com"));
    // QLineEdit emits textEdited for typing but not for setText, so the test emits it itself to
    // have the text written through the binding.
    field->textEdited(field->text());
    EXPECT_EQ(resource, "https://example.com");
    desktop.filePanels().answerOpen(std::vector<std::string>{"/Users/me/Documents"});
    parameters.findChild<QPushButton *>()->click();
    EXPECT_EQ(resource, "/Users/me/Documents");
    EXPECT_EQ(field->text(), QStringLiteral("/Users/me/Documents"));
    const auto request = desktop.filePanels().requests().back().options;
    EXPECT_TRUE(request.files && request.folders && !request.multiple);
}

} // namespace

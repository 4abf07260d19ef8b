#pragma once

#include "ProgramSession.h"

#include "LunketCore/AppScope.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/ProgramControls.h"
#include "Support/TemporaryFolder.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The program running in a private session with its settings window, driven as a person would:
// clicks and drags of the session's mouse at places of the window, read back through the saved
// document, the session's tools and the screen.
class SettingsWindow : public ProgramSession {
protected:
    // The configuration the program saved, as its file holds it.
    Quenlar::ConfigurationDocument saved() const;
    // Whether the saved configuration comes to satisfy `holds` (a document that cannot be read, or a
    // check that throws, does not): a change is in force at once, and the folder's own line writes
    // it after.
    ::testing::AssertionResult
    savedHolds(const std::function<bool(const Quenlar::ConfigurationDocument &)> &holds) const;
    // The master switch pressed off and on again, each press waited for in the saved file: every
    // change is the whole document, so whatever an earlier act put in force is written by then, and a
    // test that means nothing was saved may look.
    void catchUpWithTheFolder();
    Json sessionConfiguration() const override;
    void TearDown() override;

    // Starts the program and waits until the wheel tap listens and the window shows.
    pid_t startProgram();
    // Writes, before the program starts, a document whose one keyboard rule (⌃⌥H to ←, named
    // "长备注") carries `note`, and answers the rule's identifier.
    std::string writeRuleWithNote(const std::string &note);
    // Writes, before the program starts, a document whose keyboard, mouse-gesture and trackpad
    // sections hold these application scopes, in this order.
    void writeScopes(const std::vector<LunketCore::AppScope> &scopes);
    // The saved document as it stands (an empty object while there is none or it cannot be read).
    Json document();
    // The Finder added as a keyboard scope from the sidebar's menu, then its removal asked from
    // its row's context menu, as a person does: the removal alert is on its way (the file panel
    // is left interactive).
    void askToRemoveTheFinderScope();
    // A point of the window's content in screen points.
    QPoint onScreen(QPoint inWindow);
    void clickAt(QPoint inWindow);
    // The window's content as the viewer draws it (1140 × 820), taken again as the window repaints
    // (its frame reaches the viewer up to ten times a second) until `shows` holds for it; the last
    // one taken when it never does. Without `shows`, until two pictures in a row are the same: the
    // window has settled. Kept in $TAVRIN_SETTINGS_CAPTURES as `name`.png when that folder is given.
    QImage capture(const std::string &name, const std::function<bool(const QImage &)> &shows);
    QImage capture(const std::string &name);
    void setDark(bool dark);
    Json toolRuns() { return control({"tool", "journal"}); }
    // The input fixture's last written state (empty before it wrote one); the fixture is started
    // with `fixtureOutput` as its folder.
    Json fixtureState();
    // A key pressed on the session's keyboard with the modifiers held around it.
    void pressWith(std::initializer_list<int> modifiers, int code);
    static int lightness(const QImage &image, QPoint at);
    // The whole screen in points, as the viewer draws it.
    QImage screen();
    static QRect rectOf(const Json &node);
    // The ink of the text inside `area` against its ground (the most common lightness there):
    // positive when the ink is lighter.
    static int inkAgainstGround(const QImage &image, QRect area);
    // Every text (a control's title) reads the right way round on the screen, darker than its
    // ground in light and lighter in dark, waited for as the window repaints. `failing` names the
    // first that does not.
    bool readsIn(bool dark, const std::vector<std::string> &texts, std::string &failing);
    // The program's controls as another process reads them, made for `program` at first use.
    TestSupport::ProgramControls &controls();
    // The program started anew as `pid`: its controls are read from it from now on.
    void followProgram(pid_t pid);
    // The longest a read of the program's focused control took, read over and over (by a reader of
    // its own, so another thread may use `controls()` meanwhile) until `until` holds: how long the
    // main thread kept another process waiting.
    std::chrono::steady_clock::duration longestRead(const std::function<bool()> &until);
    // The same for another application's focused control, read through `reader`.
    static std::chrono::steady_clock::duration longestRead(TestSupport::ProgramControls &reader,
                                                           const std::function<bool()> &until);
    // The keys the Finder was given, by key code (with the session's deliveries logged).
    Json finderKeys();
    // The centre of a control's frame, as the tree gives it, in screen points.
    static QPointF centreOf(const Json &node);
    void clickAtScreen(QPointF at, const char *button = "left");
    // A click at the centre of the control with that identifier, once it is on screen.
    void click(const std::string &identifier);
    // Picks `title` in the pop-up `identifier` as a person would: a click opens its list on the
    // current item, the arrow keys move the highlight (the focus while the list is open), and
    // Return chooses the highlighted item.
    void chooseInPopUp(const std::string &identifier, const std::string &title);
    // The title of the highlighted item of the open list, empty while no list holds the focus.
    std::string highlightedItem();
    // A menu item (or any control) pressed through Accessibility, once one of that title is on screen.
    void pressTitled(const std::string &title);
    // The page scrolled with the wheel until the control with that identifier stands in the window.
    bool scrollIntoView(const std::string &identifier);
    // A posted click at the centre of the control with that identifier, scrolled into view first
    // (false when it is not there).
    bool clickOn(const std::string &identifier);
    // A page chosen in the sidebar ("sidebar.<module>"), waited for until its control `shown` is there.
    bool openPage(const std::string &module, const std::string &shown);

    // The session's display made a 1440 × 900 laptop screen (the page tests' own has room for the
    // whole window).
    static Json onALaptopDisplay(Json configuration);
    // The sheet the program shows over its window, in screen points (empty when none shows).
    QRect sheetFrame();
    // The main display's visible frame (without the menu bar and the Dock), in screen points.
    QRect visibleArea();
    // Whether the sheet stands inside the visible frame with every control named (by identifier or
    // title) inside it, waited for as the sheet settles; `failing` names what does not.
    bool sheetFits(const std::vector<std::string> &controls, std::string &failing);

    // The input fixture started in front, writing to `fixtureOutput`, and its window once it is
    // on screen (null when it never shows).
    Json startFixture();
    // The fixture's window on screen, null when none.
    Json fixtureWindow();
    // Whether the fixture's window stands on the right half of the main display.
    bool fixtureOnTheRightHalf();

    pid_t program = 0;
    pid_t fixturePid = 0;
    TestSupport::TemporaryFolder fixtureOutput;

private:
    std::unique_ptr<TestSupport::ProgramControls> controls_;
    std::unique_ptr<TestSupport::ProgramControls> reader_;
};

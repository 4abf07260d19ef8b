/*
 * Works a running program's window inside a simulated desktop session and reads back what came of
 * it. Input goes out as session commands for the mouse, keys, wheel and accessibility presses;
 * results come back through the accessibility tree, the saved tavrin.json and screenshots cut to
 * the window. Window lookup, the control readers and the sheet search all depend on `program`, so
 * startProgram() or followProgram() has to run before them, and a prepared document has to be on
 * disk earlier still. States are reached by polling rather than by fixed delays, since the program
 * saves and repaints on its own time.
 */
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <QColor>

#include <QDir>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <utility>

using TestSupport::programTimeout;
using TestSupport::waitFor;

namespace {

// Text against its ground: the primary and secondary inks differ from the canvas by far more.
constexpr int readable = 30;

} // namespace

SettingsWindow::Json SettingsWindow::sessionConfiguration() const {
    // Built on the base session's settings, so everything but the tap time-out stays as the base
    // class gives it.
    Json c = ProgramSession::sessionConfiguration();
    // The program answers its taps on its own main thread; the system's own time-out here.
    c["tapTimeout"] = 1.0;
    return c;
}

// The waits use EXPECT because ASSERT needs a function that returns void. After a failed wait the
// pid is still returned and the test runs on.
pid_t SettingsWindow::startProgram() {
    auto &process = startAndWait();
    // Stored before the waits, because the tap count below is asked for this pid.
    program = process.pid();
    EXPECT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(sessionTap) >= 1; }, programTimeout))
        << tapsOf(program).dump();
    // The window does not wait for the folder, and a change made before it answers is refused.
    EXPECT_TRUE(waitFor([&] { return configurationLoaded(); }, programTimeout))
        << "the configuration folder's first reading never answered";
    return program;
}

// Adds the origin of the window's frame: with the window at (150, 40), the point (236, 190)
// becomes (386, 230). The frame is read at each call, so a moved window is followed. While no
// window is found, the point comes back unshifted.
QPoint SettingsWindow::onScreen(QPoint inWindow) {
    const auto window = mainWindow(program);
    if (!window)
        return inWindow;
    return QPoint((*window)["frame"][0].get<int>(), (*window)["frame"][1].get<int>()) + inWindow;
}

void SettingsWindow::clickAt(QPoint inWindow) {
    const QPoint point = onScreen(inWindow);
    // The click command carries no position, so the pointer has to be moved there first.
    control({"mouse", "move", std::to_string(point.x()), std::to_string(point.y())});
    control({"mouse", "click", "left"});
}

QImage SettingsWindow::capture(const std::string &name, const std::function<bool(const QImage &)> &shows) {
    // One attempt at a picture. It gives a null image while the window or the screenshot is
    // missing, which the loop below takes as a reason to try again.
    const auto take = [&]() -> QImage {
        const QImage screen(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
        const auto window = mainWindow(program);
        if (!window || screen.isNull())
            return {};
        const Json &f = (*window)["frame"];
        const QRect area(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>());
        // Screenshot pixels per point. A shot 2880 pixels wide of a 1440-point display gives 2, so
        // a window at (100, 50) is cut out at (200, 100) and then scaled back to its size in
        // points. Callers can therefore sample the picture with window points whatever the
        // display's scale.
        const double scale = screen.width() / control({"displays"}).at(0)["frame"][2].get<double>();
        return screen.copy(QRect(area.topLeft() * scale, area.size() * scale))
            .scaled(area.size())
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage content;
    // The null check comes first, so `shows` is never handed an empty picture. Each attempt
    // overwrites `content`, which is why the latest one is still there after a time-out; it is
    // null if that attempt found nothing.
    waitFor([&] { return !(content = take()).isNull() && shows(content); }, programTimeout,
            std::chrono::milliseconds(50));
    if (const char *folder = std::getenv("TAVRIN_SETTINGS_CAPTURES")) {
        QDir().mkpath(folder);
        content.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
    }
    return content;
}

QImage SettingsWindow::capture(const std::string &name) {
    QImage previous;
    // The exchange stores the new picture and compares the one before it. `previous` starts null,
    // so the first picture cannot match and at least two are taken.
    return capture(name, [&](const QImage &image) { return std::exchange(previous, image) == image; });
}

void SettingsWindow::setDark(bool dark) {
    // The quotes inside the literals are part of the value sent. Nothing here waits for the
    // repaint; a capture() afterwards does that by waiting for two equal pictures.
    control({"config", "set", "appearance", dark ? "\"dark\"" : "\"light\""});
}

// A missing file and one that does not parse both give an empty object, so polling code can ask it
// for a key with a default and simply try again.
SettingsWindow::Json SettingsWindow::fixtureState() {
    try {
        return Json::parse(Base::Files::readAll(fixtureOutput.path() / "state.json"));
    } catch (const std::exception &) {
        return Json::object();
    }
}

// Modifiers are released in the order they were pressed, after the key itself. An empty list gives
// a plain key press, as chooseInPopUp() uses for the arrows and Return.
void SettingsWindow::pressWith(std::initializer_list<int> modifiers, int code) {
    for (int modifier : modifiers)
        control({"key", "down", std::to_string(modifier)});
    control({"key", "press", std::to_string(code)});
    for (int modifier : modifiers)
        control({"key", "up", std::to_string(modifier)});
}

// From 0 for black to 255 for white. The point has to lie inside the image.
int SettingsWindow::lightness(const QImage &image, QPoint at) {
    return QColor(image.pixel(at)).lightness();
}

// Scaled to the first display's size in points, so that frames from the accessibility tree can be
// used on it directly.
QImage SettingsWindow::screen() {
    const QImage shot(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
    const Json display = control({"displays"}).at(0)["frame"];
    return shot.scaled(int(display[2].get<double>()), int(display[3].get<double>()))
        .convertToFormat(QImage::Format_RGB32);
}

QRect SettingsWindow::rectOf(const Json &node) {
    const Json &f = node["frame"];
    return QRect(int(f["x"].get<double>()), int(f["y"].get<double>()), int(f["width"].get<double>()),
                 int(f["height"].get<double>()));
}

// The ground is the median lightness, which holds as long as the text covers less than half of the
// area. The ink is the value farthest from it, so softened glyph edges do not count. With a ground
// of 250, edges at 150 and strokes at 40, the answer is 40 - 250 = -210.
int SettingsWindow::inkAgainstGround(const QImage &image, QRect area) {
    // Keeps the pixel reads inside the image. An area wholly outside becomes empty and gives 0,
    // which readsIn() counts as unreadable.
    area &= image.rect();
    std::vector<int> values;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            values.push_back(QColor(image.pixel(x, y)).lightness());
    if (values.empty())
        return 0;
    std::vector<int> sorted = values;
    // Only the middle element needs to be in its sorted place, so a full sort is spared.
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int ground = sorted[sorted.size() / 2];
    int ink = ground;
    for (int v : values)
        if (std::abs(v - ground) > std::abs(ink - ground))
            ink = v;
    return ink - ground;
}

// `failing` is rewritten in each failed round, so after a time-out it describes the last one.
// After a success it may still hold text from an earlier round and should be ignored.
bool SettingsWindow::readsIn(bool dark, const std::vector<std::string> &texts, std::string &failing) {
    return waitFor(
        [&] {
            // One picture serves all the texts of a round, while the frames are read from the tree
            // just after it. If the window moved in between, the next round measures again.
            const QImage shown = screen();
            for (const auto &text : texts) {
                const auto node = controls().findTitled(text);
                const int ink = node && node->contains("frame") ? inkAgainstGround(shown, rectOf(*node)) : 0;
                // Dark needs an ink of at least 30 and light one of at most -30. A control that is
                // missing or has no frame counts as 0 and so fails in both.
                if (dark ? ink < readable : ink > -readable) {
                    failing = text + " ink " + std::to_string(ink);
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(300));
}

// The configuration is taken by value, so the caller's own copy is untouched. Only the first
// display's frame changes.
SettingsWindow::Json SettingsWindow::onALaptopDisplay(Json configuration) {
    configuration["displays"][0]["frame"] = {0, 0, 1440, 900};
    return configuration;
}

QRect SettingsWindow::sheetFrame() {
    // The defaults let entries without one of these fields drop out instead of throwing. The first
    // match is taken.
    for (const auto &w : control({"window", "list"}))
        if (w.value("ownerPid", 0) == program && w.value("visible", false) &&
            w.value("parentRelation", std::string()) == "sheet") {
            const Json &f = w["frame"];
            return QRect(int(f[0].get<double>()), int(f[1].get<double>()), int(f[2].get<double>()),
                         int(f[3].get<double>()));
        }
    return {};
}

QRect SettingsWindow::visibleArea() {
    const Json f = control({"displays"}).at(0)["cgVisibleFrame"];
    return QRect(int(f[0].get<double>()), int(f[1].get<double>()), int(f[2].get<double>()),
                 int(f[3].get<double>()));
}

bool SettingsWindow::sheetFits(const std::vector<std::string> &names, std::string &failing) {
    const auto text = [](const QRect &r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "×" +
               std::to_string(r.height());
    };
    return waitFor([&] {
        const QRect sheet = sheetFrame(), visible = visibleArea();
        // A sheet that is not up yet has an empty frame, so it is waited for here like one that is
        // still moving.
        if (sheet.isEmpty() || !visible.contains(sheet)) {
            failing = "sheet " + text(sheet) + " outside " + text(visible);
            return false;
        }
        for (const auto &name : names) {
            // The identifier is tried before the title, so a name that could be either finds the
            // control with that identifier.
            auto node = controls().find(name);
            if (!node)
                node = controls().findTitled(name);
            if (!node || !node->contains("frame") || !sheet.contains(rectOf(*node))) {
                failing =
                    name + (node ? " at " + text(rectOf(*node)) : " missing") + " outside " + text(sheet);
                return false;
            }
        }
        return true;
    });
}

void SettingsWindow::TearDown() {
    // Dropped before the base class tears down, because it was made from the session.
    controls_.reset();
    ProgramSession::TearDown();
}

// The reader is bound to the value `program` has at the first call, so that call has to come after
// the program has started.
TestSupport::ProgramControls &SettingsWindow::controls() {
    if (!controls_)
        controls_ = std::make_unique<TestSupport::ProgramControls>(session(), program);
    return *controls_;
}

// Both readers are tied to the old pid, so they are dropped and made again at next use. A
// reference kept from controls() is no longer valid after this.
void SettingsWindow::followProgram(pid_t pid) {
    program = pid;
    controls_.reset();
    reader_.reset();
}

// Kept in doubles so that half points survive: an x of 10 and a width of 25 give 22.5.
QPointF SettingsWindow::centreOf(const Json &node) {
    const Json &f = node["frame"];
    return {f["x"].get<double>() + f["width"].get<double>() / 2,
            f["y"].get<double>() + f["height"].get<double>() / 2};
}

void SettingsWindow::clickAtScreen(QPointF at, const char *button) {
    control({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
    control({"mouse", "click", button});
}

// A failed ASSERT leaves only this function. The calling test runs on unless it checks for the
// failure itself.
void SettingsWindow::click(const std::string &identifier) {
    std::optional<Json> node;
    // The node found by the successful try is kept, so the click uses the same frame that ended
    // the wait.
    ASSERT_TRUE(waitFor([&] { return (node = controls().find(identifier)).has_value(); }, programTimeout))
        << identifier;
    clickAtScreen(centreOf(*node));
}

// While a list is open the focus is on a menu item. Any other role gives an empty string, which
// chooseInPopUp() reads as a list not yet open.
std::string SettingsWindow::highlightedItem() {
    const auto focus = controls().focusedControl().value_or(Json::object());
    return focus.value("role", std::string()) == "AXMenuItem" ? focus.value("title", std::string())
                                                              : std::string();
}

void SettingsWindow::chooseInPopUp(const std::string &identifier, const std::string &title) {
    click(identifier);
    ASSERT_TRUE(waitFor([&] { return !highlightedItem().empty(); }, programTimeout)) << "the list opens";
    // Only the down arrow is used, so `title` has to be reachable downwards from the current item.
    // The limit of 50 steps ends the search in a list that wraps round without holding it.
    for (int step = 0; step < 50 && highlightedItem() != title; ++step) {
        const std::string before = highlightedItem();
        pressWith({}, SystemValues::KeyCode::DownArrow);
        // Waiting for the highlight to move keeps the next comparison from seeing the old item and
        // stepping past the right one. A highlight that stays put ends the search, and the check
        // below reports where it stopped.
        if (!waitFor([&] { return highlightedItem() != before; }, programTimeout))
            break;
    }
    ASSERT_EQ(highlightedItem(), title);
    pressWith({}, SystemValues::KeyCode::Return);
}

void SettingsWindow::pressTitled(const std::string &title) {
    std::optional<Json> node;
    ASSERT_TRUE(waitFor([&] { return (node = controls().findTitled(title)).has_value(); }, programTimeout))
        << title;
    // Addressed by the element handle from the tree, so the pointer does not move, unlike in
    // click().
    control({"ax", "press", std::to_string(program), "--element", (*node)["element"].get<std::string>()});
}

bool SettingsWindow::scrollIntoView(const std::string &identifier) {
    const auto window = mainWindow(program);
    if (!window)
        return false;
    // The band in which a control's centre counts as in view. For a window at y 40 with a height
    // of 820 it runs from 100 to 780, with its middle at 440.
    const double top = (*window)["frame"][1].get<double>() + 60;
    // Clear of the Dock, which covers the window's foot.
    const double bottom = (*window)["frame"][1].get<double>() + (*window)["frame"][3].get<double>() - 80;
    const double middle = (top + bottom) / 2;
    // The wheel over the page, a few lines at a time, until the control stands inside the window.
    return waitFor(
        [&] {
            // Read again in each round, since every turn of the wheel moves the control.
            const auto centre = controls().centre(identifier);
            if (!centre)
                return false;
            if (centre->y >= top && centre->y <= bottom)
                return true;
            // The pointer takes the control's own x at the middle height, so the wheel turns over
            // the column the control is in, even while the control itself is out of sight.
            control({"pointer", std::to_string(centre->x), std::to_string(middle)});
            control({"scroll", "lines", centre->y > bottom ? "-3" : "3"});
            return false;
        },
        programTimeout, std::chrono::milliseconds(200));
}

std::chrono::steady_clock::duration SettingsWindow::longestRead(const std::function<bool()> &until) {
    // Kept apart from the reader that controls() hands out, so that the two can be used from
    // different threads.
    if (!reader_)
        reader_ = std::make_unique<TestSupport::ProgramControls>(session(), program);
    return longestRead(*reader_, until);
}

std::chrono::steady_clock::duration SettingsWindow::longestRead(TestSupport::ProgramControls &reader,
                                                                const std::function<bool()> &until) {
    std::chrono::steady_clock::duration longest{};
    // At least one read is timed, even when `until` already holds. The loop has no time-out of its
    // own, so `until` must come true at some point.
    do {
        const auto began = std::chrono::steady_clock::now();
        reader.focusedControl();
        longest = std::max(longest, std::chrono::steady_clock::now() - began);
    } while (!until());
    return longest;
}

SettingsWindow::Json SettingsWindow::finderKeys() {
    Json keys = Json::array();
    // The code is taken from "keyCode", else from "code". A delivery with neither is listed as -1,
    // so it still shows up in the result.
    for (const auto &delivery : control({"deliveries", "com.apple.finder"}))
        if (delivery.value("type", 0) == 10)
            keys.push_back(delivery.value("keyCode", delivery.value("code", -1)));
    return keys;
}

bool SettingsWindow::clickOn(const std::string &identifier) {
    if (!scrollIntoView(identifier))
        return false;
    // Asked for again because scrolling has moved the control, and scrollIntoView() reports only
    // whether it succeeded.
    const auto centre = controls().centre(identifier);
    if (!centre)
        return false;
    clickAtScreen(QPointF(centre->x, centre->y));
    return true;
}

bool SettingsWindow::openPage(const std::string &module, const std::string &shown) {
    // A press that does not answer 0 ends it at once, without waiting for a control that would not
    // come.
    return controls().press("sidebar." + module) == 0 && controls().waitFor(shown, programTimeout);
}

SettingsWindow::Json SettingsWindow::startFixture() {
    auto &fixture = start(root() / std::string(SimDesktopFixtures::inputFixtureExecutable),
                          {fixtureOutput.path().string()});
    // Set before the waits, because fixtureWindow() picks the window by this pid.
    fixturePid = fixture.pid();
    EXPECT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == fixturePid; }, programTimeout));
    Json window;
    EXPECT_TRUE(waitFor([&] { return !(window = fixtureWindow()).is_null(); }, programTimeout));
    return window;
}

SettingsWindow::Json SettingsWindow::fixtureWindow() {
    for (const auto &w : control({"window", "list"}))
        if (w["ownerPid"] == fixturePid && w["level"] == 0 && w.value("visible", false))
            return w;
    return nullptr;
}

// Judged by the left edge alone, which must equal the middle exactly: on a display 1440 points
// wide starting at 0, the window's x has to be 720.
bool SettingsWindow::fixtureOnTheRightHalf() {
    const Json screen = control({"displays"}).at(0)["frame"];
    const Json window = fixtureWindow();
    return !window.is_null() &&
           window["frame"][0].get<double>() == screen[0].get<double>() + screen[2].get<double>() / 2;
}

// The file is written whole, from a default document plus this one rule, and replaces one already
// there. The folder is created first because the program may not have run yet.
std::string SettingsWindow::writeRuleWithNote(const std::string &note) {
    auto document = Quenlar::ConfigurationDocument();
    const LunketCore::MappingRule rule(Base::Uuid::random(), "长备注", std::nullopt,
                                       LunketCore::Shortcut(4, 0x40000 | 0x80000, "H"),
                                       LunketCore::Shortcut(123, 0, "←"), true, note);
    document.keyboard.rules.push_back(rule);
    std::filesystem::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    return rule.id.string();
}

void SettingsWindow::writeScopes(const std::vector<LunketCore::AppScope> &scopes) {
    auto document = Quenlar::ConfigurationDocument();
    document.keyboard.apps = scopes;
    document.mouseGestures.apps = scopes;
    // (The trackpad's default section holds the Finder scope already.)
    document.trackpad.apps.clear();
    // Trackpad entries are made from the scope's id and name, so the three sections share the same
    // ids.
    for (const auto &scope : scopes)
        document.trackpad.apps.push_back({scope.id, scope.name});
    std::filesystem::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
}

// The raw JSON, for looking at single fields without decoding the whole document.
SettingsWindow::Json SettingsWindow::document() {
    try {
        return Json::parse(Base::Files::readAll(dataFolder() / "tavrin.json"));
    } catch (const std::exception &) {
        return Json::object();
    }
}

void SettingsWindow::askToRemoveTheFinderScope() {
    const auto apps = [&] { return document()["keyboard"].value("apps", Json::array()).size(); };
    click("scopes.add");
    pressTitled("访达（Finder）");
    // Waits for exactly one scope, so the test has to begin with no keyboard scopes saved.
    ASSERT_TRUE(TestSupport::waitFor([&] { return apps() == 1; }, TestSupport::programTimeout))
        << document()["keyboard"].dump();
    control({"panel", "mode", "interactive"});
    std::optional<Json> finder;
    ASSERT_TRUE(TestSupport::waitFor([&] { return (finder = controls().findTitled("访达")).has_value(); },
                                     TestSupport::programTimeout));
    clickAtScreen(centreOf(*finder), "right");
    pressTitled("移除应用及其快捷键…");
}

// Exceptions from reading or decoding are passed on to the caller; savedHolds() is the one that
// catches them while it polls.
Quenlar::ConfigurationDocument SettingsWindow::saved() const {
    return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
}

void SettingsWindow::catchUpWithTheFolder() {
    const bool enabled = saved().input.enabled;
    // The flipped value has to come first, because the file already holds the present one and a
    // wait for that would pass at once. With the switch on, the file must show off and then on,
    // which also leaves the setting as it was found.
    for (const bool now : {!enabled, enabled}) {
        ASSERT_EQ(controls().press("header.masterSwitch"), 0);
        ASSERT_TRUE(
            savedHolds([&](const Quenlar::ConfigurationDocument &d) { return d.input.enabled == now; }));
    }
}

::testing::AssertionResult
SettingsWindow::savedHolds(const std::function<bool(const Quenlar::ConfigurationDocument &)> &holds) const {
    const auto file = dataFolder() / "tavrin.json";
    if (waitFor(
            [&] {
                // An exception counts as not yet, so the wait goes on through a file that is still
                // missing or unreadable.
                try {
                    return holds(saved());
                } catch (const std::exception &) {
                    return false;
                }
            },
            programTimeout))
        return ::testing::AssertionSuccess();
    // Read again only for the failure message: the file's first 400 bytes, or the error's own text
    // when it cannot be read.
    std::string bytes;
    try {
        bytes = Base::Files::readAll(file);
    } catch (const std::exception &error) {
        bytes = error.what();
    }
    return ::testing::AssertionFailure() << "the saved file never came to hold it: " << bytes.substr(0, 400);
}

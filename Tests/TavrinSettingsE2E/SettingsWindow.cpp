#include "SettingsWindow.h"

#include "Base/Files.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/WaitFor.h"

#include <QColor>

#include <QDir>
#include <QRect>

using TestSupport::programTimeout;
using TestSupport::waitFor;

SettingsWindow::Json SettingsWindow::sessionConfiguration() const {
    Json c = ProgramSession::sessionConfiguration();
    // The program answers its taps on its own main thread; the system's own time-out here.
    c["tapTimeout"] = 1.0;
    return c;
}

pid_t SettingsWindow::startProgram() {
    auto &process = startAndWait();
    program = process.pid();
    EXPECT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(sessionTap) >= 1; }, programTimeout))
        << tapsOf(program).dump();
    return program;
}

QPoint SettingsWindow::onScreen(QPoint inWindow) {
    const auto window = mainWindow(program);
    if (!window)
        return inWindow;
    return QPoint((*window)["frame"][0].get<int>(), (*window)["frame"][1].get<int>()) + inWindow;
}

void SettingsWindow::clickAt(QPoint inWindow) {
    const QPoint point = onScreen(inWindow);
    control({"mouse", "move", std::to_string(point.x()), std::to_string(point.y())});
    control({"mouse", "click", "left"});
}

QImage SettingsWindow::capture(const std::string &name) {
    // Time for the window's last paint to reach its exported frame (at most ten a second).
    waitFor([] { return false; }, std::chrono::milliseconds(500));
    const QImage screen(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
    const auto window = mainWindow(program);
    if (!window || screen.isNull())
        return {};
    const Json &f = (*window)["frame"];
    const QRect area(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>());
    const double scale = screen.width() / control({"displays"}).at(0)["frame"][2].get<double>();
    const QImage content = screen.copy(QRect(area.topLeft() * scale, area.size() * scale))
                               .scaled(area.size())
                               .convertToFormat(QImage::Format_RGB32);
    if (const char *folder = std::getenv("TAVRIN_SETTINGS_CAPTURES")) {
        QDir().mkpath(folder);
        content.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
    }
    return content;
}

void SettingsWindow::setDark(bool dark) {
    control({"config", "set", "appearance", dark ? "\"dark\"" : "\"light\""});
}

SettingsWindow::Json SettingsWindow::fixtureState() {
    try {
        return Json::parse(Base::Files::readAll(fixtureOutput.path() / "state.json"));
    } catch (const std::exception &) {
        return Json::object();
    }
}

void SettingsWindow::pressWith(std::initializer_list<int> modifiers, int code) {
    for (int modifier : modifiers)
        control({"key", "down", std::to_string(modifier)});
    control({"key", "press", std::to_string(code)});
    for (int modifier : modifiers)
        control({"key", "up", std::to_string(modifier)});
}

int SettingsWindow::lightness(const QImage &image, QPoint at) {
    return QColor(image.pixel(at)).lightness();
}

void SettingsWindow::TearDown() {
    controls_.reset();
    ProgramSession::TearDown();
}

TestSupport::ProgramControls &SettingsWindow::controls() {
    if (!controls_)
        controls_ = std::make_unique<TestSupport::ProgramControls>(session(), program);
    return *controls_;
}

QPointF SettingsWindow::centreOf(const Json &node) {
    const Json &f = node["frame"];
    return {f["x"].get<double>() + f["width"].get<double>() / 2, f["y"].get<double>() + f["height"].get<double>() / 2};
}

void SettingsWindow::clickAtScreen(QPointF at, const char *button) {
    control({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
    control({"mouse", "click", button});
}

void SettingsWindow::click(const std::string &identifier) {
    std::optional<Json> node;
    ASSERT_TRUE(waitFor([&] { return (node = controls().find(identifier)).has_value(); }, programTimeout))
        << identifier;
    clickAtScreen(centreOf(*node));
}

bool SettingsWindow::scrollIntoView(const std::string &identifier) {
    const auto window = mainWindow(program);
    if (!window)
        return false;
    const double top = (*window)["frame"][1].get<double>() + 60;
    // Clear of the Dock, which covers the window's foot.
    const double bottom = (*window)["frame"][1].get<double>() + (*window)["frame"][3].get<double>() - 80;
    const double middle = (top + bottom) / 2;
    // The wheel over the page, a few lines at a time, until the control stands inside the window.
    return waitFor(
        [&] {
            const auto centre = controls().centre(identifier);
            if (!centre)
                return false;
            if (centre->y >= top && centre->y <= bottom)
                return true;
            control({"pointer", std::to_string(centre->x), std::to_string(middle)});
            control({"scroll", "lines", centre->y > bottom ? "-3" : "3"});
            return false;
        },
        programTimeout, std::chrono::milliseconds(200));
}

bool SettingsWindow::clickOn(const std::string &identifier) {
    if (!scrollIntoView(identifier))
        return false;
    const auto centre = controls().centre(identifier);
    if (!centre)
        return false;
    clickAtScreen(QPointF(centre->x, centre->y));
    return true;
}

bool SettingsWindow::openPage(const std::string &module, const std::string &shown) {
    return controls().press("sidebar." + module) == 0 && controls().waitFor(shown, programTimeout);
}

SettingsWindow::Json SettingsWindow::startFixture() {
    auto &fixture = start(root() / std::string(SimDesktopFixtures::inputFixtureExecutable),
                          {fixtureOutput.path().string()});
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

bool SettingsWindow::fixtureOnTheRightHalf() {
    const Json screen = control({"displays"}).at(0)["frame"];
    const Json window = fixtureWindow();
    return !window.is_null() &&
           window["frame"][0].get<double>() == screen[0].get<double>() + screen[2].get<double>() / 2;
}

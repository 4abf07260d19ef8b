/*
 * Turns the controller's calls on the panel into text lines, and fills and drives the fake desktop
 * for the switcher tests. Work moves between the desktop's queue, the Qt loop and a file worker,
 * so the helpers here pump both queues until time is up or an expected line appears.
 */
#include "SwitcherFixture.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace SwitcherTesting {

std::string RecordingPanel::tiles(const VontrelCore::SwitchSession &session) {
    std::string text;
    for (const auto &entry : session.apps()) {
        if (!text.empty())
            text += ",";
        const bool selected = session.selectedID() == entry.id();
        text += selected ? "[" + entry.name() + "]" : entry.name();
    }
    return text;
}

void RecordingPanel::show(const VontrelCore::SwitchSession &session, const VontrelCore::IconMap &shown) {
    icons = shown;
    calls_.push_back("show " + tiles(session) + " icons " + std::to_string(shown.size()));
}

void RecordingPanel::update(const VontrelCore::SwitchSession &session) {
    calls_.push_back("update " + tiles(session));
}

void RecordingPanel::update(const VontrelCore::IconMap &shown) {
    icons = shown;
    calls_.push_back("icons " + std::to_string(shown.size()));
}

void RecordingPanel::hide() {
    calls_.push_back("hide");
}

std::vector<std::string> RecordingPanel::take() {
    return std::exchange(calls_, {});
}

std::shared_ptr<PlatformFakes::FakeApplication> SwitcherTest::addApp(pid_t pid, const std::string &name,
                                                                     bool withBundle) {
    auto setup = PlatformFakes::FakeApplication::Setup::of(pid, "com.example." + std::to_string(pid), name);
    if (withBundle)
        setup.bundlePath = "/Applications/" + name + ".app";
    auto application = desktop.workspace().addApplication(setup);
    desktop.accessibility()->addApplication(pid, name);
    // The pid doubles as the window number, which keeps the numbers distinct as long as the pids
    // are.
    desktop.accessibility()->addWindow(pid, static_cast<std::uint32_t>(pid), {0, 0, 400, 300}, name);
    return application;
}

void SwitcherTest::run(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    // The body runs at least once, so run() with 0 still makes one full pass. Both queues are
    // served twice because handling one can put work in the other.
    do {
        desktop.settle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
        desktop.settle();
        QCoreApplication::processEvents();
    } while (clock.elapsed() < milliseconds);
}

std::vector<std::string> SwitcherTest::takeThrough(const std::string &line) {
    QElapsedTimer clock;
    clock.start();
    // Compares whole lines: "icons 3" is not found in "show Safari,Notes,[Stocks] icons 3".
    const auto asked = [&] { return std::ranges::find(panel.lines(), line) != panel.lines().end(); };
    while (!asked() && clock.elapsed() < 10'000)
        run();
    return panel.take();
}

} // namespace SwitcherTesting

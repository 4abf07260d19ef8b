/*
 * Drives the program's menu through the session's control commands and polls for the effect.
 */
#include "Support/UpdateMenu.h"

#include "Support/SessionProcess.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

namespace TestSupport {

bool waitForTheMainMenu(PrivateSession &session) {
    return waitFor(
        [&] {
            const auto titles = session.run({"menubar"})["titles"];
            return !titles.empty() && titles[0] == "Tavrin";
        },
        programTimeout);
}

bool checkForUpdatesFromTheMainMenu(PrivateSession &session, pid_t program) {
    const auto windows = [&] {
        std::size_t count = 0;
        for (const auto &window : session.run({"window", "list"}))
            count += window["ownerPid"] == program && window["visible"] == true;
        return count;
    };
    // Counted before the click because the program may already show windows: with two visible, the
    // menu counts as open at three.
    const auto before = windows();
    session.run({"menubar", "click", "0"});
    if (!waitFor([&] { return windows() > before; }))
        return false;
    using namespace SystemValues::KeyCode;
    // The first Down lands on the first item, so three reach the third. True means the keys were
    // sent, not that a check began.
    for (const auto key : {DownArrow, DownArrow, DownArrow, Return})
        session.run({"key", "press", std::to_string(key)});
    return true;
}

} // namespace TestSupport

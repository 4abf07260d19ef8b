/*
 * Asks the simulated desktop, through `control`, what it knows of a started program, and filters
 * the answers by process id. Each query is a fresh snapshot, so tests poll these helpers with
 * `waitFor` after starting the program or changing something. Paths come from the session's
 * environment rather than the test runner's, which keeps file checks inside the private session.
 */
#include "ProgramSession.h"

#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

TestSupport::SessionProcess &ProgramSession::launchProgram(const std::vector<std::string> &arguments) {
    return start(root() / "Applications" / "Tavrin.app" / "Contents" / "MacOS" / "Tavrin", arguments);
}

TestSupport::SessionProcess &ProgramSession::startAndWait(const std::vector<std::string> &arguments) {
    auto &program = launchProgram(arguments);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value: after a
    // timeout the caller still gets the process and goes on.
    EXPECT_TRUE(TestSupport::waitFor([&] { return mainWindow(program.pid()).has_value(); },
                                     TestSupport::programTimeout))
        << program.standardError();
    return program;
}

ProgramSession::Json ProgramSession::tapsOf(pid_t pid) {
    Json out = Json::array();
    for (const auto &tap : control({"taps"}))
        if (tap["tappingProcess"] == pid)
            out.push_back(tap);
    return out;
}

std::multiset<int> ProgramSession::enabledTapPointsOf(pid_t pid) {
    // A multiset, so two enabled taps at the same point count twice.
    std::multiset<int> points;
    for (const auto &tap : tapsOf(pid))
        if (tap["enabled"] == true)
            points.insert(tap["tapPoint"].get<int>());
    return points;
}

std::optional<ProgramSession::Json> ProgramSession::mainWindow(pid_t pid) {
    for (const auto &window : control({"window", "list"}))
        if (window["ownerPid"] == pid && window["title"] == "Tavrin · 塔芬" && window["visible"] == true)
            return window;
    return std::nullopt;
}

ProgramSession::Json ProgramSession::statusItemsOf(pid_t pid) {
    Json out = Json::array();
    for (const auto &item : control({"statusbar", "list"}))
        if (item["ownerPid"] == pid)
            out.push_back(item);
    return out;
}

ProgramSession::Json ProgramSession::capsMapping() {
    return control({"hid", "mapping"})[0]["mapping"];
}

// The first entry for Caps Lock decides. With `userMapping` the second entry matches, but its
// target is 30064771113 (0x700000029), not `leftControl`, so the answer is false.
bool ProgramSession::capsRemapped() {
    for (const auto &entry : capsMapping())
        if (entry["HIDKeyboardModifierMappingSrc"] == capsLock)
            return entry["HIDKeyboardModifierMappingDst"] == leftControl;
    return false;
}

namespace {

std::filesystem::path variable(const std::vector<std::string> &environment, const std::string &name) {
    // The "=" keeps HOME from matching a longer name such as HOMEPAGE; "HOME=/x" gives "/x".
    for (const auto &entry : environment)
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return {};
}

} // namespace

std::filesystem::path ProgramSession::home() const {
    return variable(sessionEnvironment(), "HOME");
}

std::filesystem::path ProgramSession::temporary() const {
    return variable(sessionEnvironment(), "TMPDIR");
}

bool ProgramSession::endsCleanly(TestSupport::SessionProcess &program) {
    // Sends no quit request itself: callers ask or signal first. A missing status or death by a
    // signal counts as false.
    const auto status = program.wait(TestSupport::programTimeout);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

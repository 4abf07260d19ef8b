#pragma once

#include "Support/SessionProcess.h"
#include "Support/SimDesktopSession.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A private session with the program itself: `Tavrin.app` started from the session's
// Applications folder, as a person would run it there, and what the desktop knows of it.
class ProgramSession : public TestSupport::SimDesktopSession {
protected:
    using Json = nlohmann::json;

    Json sessionConfiguration() const override {
        return TestSupport::PrivateSession::withRoomForTheProgramWindow(
            SimDesktopSession::sessionConfiguration());
    }

    // The user's own mapping: Caps Lock to Escape, and Escape to F18.
    static constexpr const char *userMapping =
        R"([{"HIDKeyboardModifierMappingDst":30064771181,"HIDKeyboardModifierMappingSrc":30064771113},
            {"HIDKeyboardModifierMappingDst":30064771113,"HIDKeyboardModifierMappingSrc":30064771129}])";
    static constexpr std::uint64_t capsLock = 0x700000039;
    static constexpr std::uint64_t leftControl = 0x7000000E0;

    TestSupport::SessionProcess &launchProgram(const std::vector<std::string> &arguments = {});
    // Launches the program and waits for its window (a test failure when it never shows).
    TestSupport::SessionProcess &startAndWait(const std::vector<std::string> &arguments = {});
    static constexpr int hidTap = 0;
    static constexpr int sessionTap = 1;

    // The taps of one process in list order.
    Json tapsOf(pid_t pid);
    // The tap points of its enabled taps, in no particular order.
    std::multiset<int> enabledTapPointsOf(pid_t pid);
    // The program's visible window titled "Tavrin · 塔芬".
    std::optional<Json> mainWindow(pid_t pid);
    Json statusItemsOf(pid_t pid);
    Json capsMapping();
    bool capsRemapped();
    std::filesystem::path home() const;
    // The session's temporary folder, the program's own.
    std::filesystem::path temporary() const;
    std::filesystem::path dataFolder() const { return home() / "Library" / "Application Support" / "Tavrin"; }
    // Whether the configuration folder's first reading answered with a usable document: it writes
    // the schema beside the file then (a missing file seeded first). Until then input runs on what
    // the program loaded itself, and a change is refused.
    bool configurationLoaded() const { return std::filesystem::exists(dataFolder() / "tavrin.schema.json"); }
    // Ends the process and answers whether it exited with status 0.
    bool endsCleanly(TestSupport::SessionProcess &program);
};

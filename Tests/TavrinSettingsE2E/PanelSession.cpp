/*
 * Launches the program on a prepared configuration and drives it from outside, through its
 * accessibility tree, posted keys and /proc. startWithTheArrowRule has to run first, since it sets
 * the process id by which bringTheProgram and readers reach the program. Steps that depend on the
 * program's progress poll up to programTimeout, while says, readers and tapWasDisabled look just
 * once.
 */
#include "PanelSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace KeyCode = SystemValues::KeyCode;
using TestSupport::programTimeout;
using TestSupport::waitFor;

// The document is written before the launch so that the rule is there when the program starts. A
// failed ASSERT returns from this helper alone, so a caller that must stop has to check for a
// fatal failure itself.
void PanelSession::startWithTheArrowRule(const std::map<std::string, std::string> &environment) {
    auto document = Quenlar::ConfigurationDocument();
    const LunketCore::MappingRule remap(Base::Uuid::random(), "左移", std::nullopt,
                                        LunketCore::Shortcut(KeyCode::H, 0x40000, "H"),
                                        LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true, std::nullopt);
    document.keyboard.rules.insert(document.keyboard.rules.begin(), remap);
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    running_ =
        &start(root() / "Applications" / "Tavrin.app" / "Contents" / "MacOS" / "Tavrin", {}, environment);
    program = running_->pid();
    ASSERT_TRUE(waitFor([&] { return mainWindow(program).has_value(); }, programTimeout))
        << running_->standardError();
    // A key typed before the tap is enabled would reach the Finder without being remapped.
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
    // Until the configuration folder answers there is no document to export, and a change is refused.
    ASSERT_TRUE(waitFor([&] { return configurationLoaded(); }, programTimeout));
    ASSERT_TRUE(openPage("settings", "config.folder")) << controls().tree().dump();
    control({"panel", "mode", "interactive"});
    control({"log", "deliveries", "on"});
}

void PanelSession::bringTheProgram() {
    control({"activate", std::to_string(program)});
    ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == program; }, programTimeout));
}

std::optional<PanelSession::Json> PanelSession::titled(const std::string &role, const std::string &title) {
    const Json found = controls().findAll(
        [&](const Json &n) { return n.value("role", "") == role && n.value("title", "") == title; });
    return found.empty() ? std::nullopt : std::optional<Json>(found[0]);
}

bool PanelSession::says(const std::string &text) {
    return !controls()
                .findAll([&](const Json &n) {
                    // The default is a Json, not a string, so a value of another type compares
                    // unequal instead of throwing.
                    return n.value("role", "") == "AXStaticText" && n.value("value", Json()) == text;
                })
                .empty();
}

bool PanelSession::pressIn(const std::string &role, const std::string &title) {
    std::optional<Json> found;
    // The search runs again on each poll, and && keeps the empty optional from being dereferenced
    // after a timeout.
    return waitFor([&] { return (found = titled(role, title)).has_value(); }, programTimeout) &&
           controls().pressNode(*found) == 0;
}

bool PanelSession::tapWasDisabled() {
    return control({"log", "tail", "-n", "1000"}).dump().find("disabled (timeout)") != std::string::npos;
}

int PanelSession::readers() {
    int count = 0;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(program) + "/task")) {
        std::string name;
        // A thread that ends during the walk leaves the name empty and is not counted.
        std::getline(std::ifstream(task.path() / "comm"), name);
        count += name == "folder reader";
    }
    return count;
}

void PanelSession::expectTheKeyRemapped(const std::string &what) {
    control({"activate", "com.apple.finder"});
    const std::size_t before = finderKeys().size();
    pressWith({KeyCode::Control}, KeyCode::H);
    Json keys;
    EXPECT_TRUE(waitFor([&] { return (keys = finderKeys()).size() > before; }, programTimeout)) << what;
    // Drops the keys from before the press: with before at 2 and three keys now, one is left to
    // compare. The min keeps the erase in range if the list has become shorter.
    keys.erase(keys.begin(), keys.begin() + Json::difference_type(std::min(before, keys.size())));
    EXPECT_EQ(keys, Json::array({KeyCode::LeftArrow})) << what << ": the rule remapped ⌃H";
}

#include "ProgramSession.h"

#include "Support/ProgramControls.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace RefusedSwitchTests {

namespace {

using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;

constexpr const char *refused = "保存失败，已恢复上次有效配置：";
constexpr const char *backedUp = " 未保存的修改已备份到本机。";
constexpr const char *unusable = "外部配置暂不可用，继续使用上次有效配置：";

struct Unusable {
    const char *name;
    std::function<void(const fs::path &)> make;
};

void PrintTo(const Unusable &unusable, std::ostream *out) {
    *out << unusable.name;
}

// The program itself, its master switch turned off in the window's header through Accessibility
// while something unusable stands where its configuration file was.
class StorageRefusedSwitch : public ProgramSession, public ::testing::WithParamInterface<Unusable> {
protected:
    Json sessionConfiguration() const override {
        Json c = ProgramSession::sessionConfiguration();
        // The program answers its taps on its own main thread; the system's own time-out here.
        c["tapTimeout"] = 1.0;
        return c;
    }
    fs::path document() const { return dataFolder() / "tavrin.json"; }
    fs::path backups() const { return dataFolder() / "Configuration Backups"; }
    std::size_t unsavedBackups() const {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator entry(backups(), error), end; !error && entry != end;
             entry.increment(error))
            count += entry->path().filename().string().starts_with("unsaved-");
        return count;
    }
    bool windowLineShows(TestSupport::ProgramControls &controls, const std::string &prefix) {
        return waitFor([&] { return controls.value("window.error").starts_with(prefix); }, programTimeout,
                       std::chrono::milliseconds(50));
    }
};

TEST_P(StorageRefusedSwitch, TurningTheMasterSwitchOffIsRefusedAndRolledBack) {
    auto &program = startAndWait();
    TestSupport::ProgramControls controls(session(), program.pid());
    ASSERT_TRUE(controls.waitFor("header.masterSwitch", programTimeout));
    ASSERT_EQ(controls.value("header.masterSwitch"), "1");
    // The file read (and seeded) first: what stands at its name next is an outside edit.
    ASSERT_TRUE(waitFor([&] { return capsRemapped() && configurationLoaded(); }, programTimeout));

    const auto good = TestSupport::readFile(document());
    fs::remove(document());
    GetParam().make(document());
    // The file monitor has read what stands there now: the press does not race its report.
    ASSERT_TRUE(windowLineShows(controls, unusable)) << controls.value("window.error");
    EXPECT_EQ(controls.press("header.masterSwitch"), 0);

    ASSERT_TRUE(windowLineShows(controls, refused)) << controls.value("window.error");
    EXPECT_TRUE(controls.value("window.error").ends_with(backedUp)) << controls.value("window.error");
    EXPECT_EQ(controls.value("header.masterSwitch"), "1") << "the switch is back on";
    EXPECT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout))
        << "Caps Lock is mapped again as the last good configuration says";
    EXPECT_TRUE(waitFor([&] { return unsavedBackups() == 1u; }, programTimeout)) << unsavedBackups();

    // Still answering: a page chosen in the sidebar shows.
    EXPECT_EQ(controls.press("sidebar.mouse"), 0);
    EXPECT_TRUE(waitFor([&] { return controls.findTitled("Tavrin  /  鼠标").has_value(); }, programTimeout));
    // The backup the refusal wrote beside the file makes the monitor read the unusable file again;
    // that says less than the refusal, whose message stands.
    EXPECT_TRUE(controls.value("window.error").starts_with(refused)) << controls.value("window.error");

    // The file the change was refused over is back: so is the program's quiet line, on every page.
    fs::remove_all(document());
    TestSupport::writeFile(document(), good);
    EXPECT_TRUE(waitFor([&] { return controls.value("window.error").empty(); }, programTimeout,
                        std::chrono::milliseconds(50)))
        << controls.value("window.error");
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program)) << program.standardError();
}

INSTANTIATE_TEST_SUITE_P(
    WhatStandsAtTheName, StorageRefusedSwitch,
    ::testing::Values(
        Unusable{"Deleted", [](const fs::path &) {}},
        Unusable{"Folder", [](const fs::path &file) { fs::create_directory(file); }},
        Unusable{"Pipe", [](const fs::path &file) { ::mkfifo(file.c_str(), 0600); }},
        Unusable{"LinkToADevice", [](const fs::path &file) { fs::create_symlink("/dev/null", file); }},
        Unusable{"LinkLoop", [](const fs::path &file) { fs::create_symlink(file, file); }},
        Unusable{"LinkToNothing",
                 [](const fs::path &file) { fs::create_symlink(file.string() + ".gone", file); }}),
    [](const ::testing::TestParamInfo<Unusable> &info) { return std::string(info.param.name); });

} // namespace

} // namespace RefusedSwitchTests

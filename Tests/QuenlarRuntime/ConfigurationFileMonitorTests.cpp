#include "FileFixture.h"

#include "Platform/Fakes/FakeFileCoordination.h"
#include "Quenlar/Runtime/ConfigurationFileMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Quenlar::ConfigurationFileMonitor;
using QuenlarRuntimeTests::FileFixture;
using namespace std::chrono_literals;

class ConfigurationFileMonitorTest : public ::testing::Test, public FileFixture {
protected:
    // Changes seen within a short quiet time after `change`.
    int changesAfter(const std::function<void()> &change) {
        const int before = changes;
        change();
        std::this_thread::sleep_for(150ms);
        return changes - before;
    }

    std::atomic<int> changes{0};
    ConfigurationFileMonitor monitor{coordination(), folder() / "." / "tavrin.json", "com.example.tavrin",
                                     [this] { ++changes; }};
};

// Every way a file gets changed on disk, by anyone, on a real folder (inotify).
TEST_F(ConfigurationFileMonitorTest, SeesEveryKindOfChangeOfTheOneFile) {
    monitor.start();
    EXPECT_EQ(monitor.presentedItemURL(), folder() / ".");
    EXPECT_EQ(changesAfter([&] { writeFile(file(), "created"); }), 2) << "created, then closed after writing";
    EXPECT_EQ(changesAfter([&] { writeFile(folder() / "tavrin.schema.json", "{}"); }), 0);
    EXPECT_EQ(changesAfter([&] { writeFile(folder() / "tavrin.json~", "backup"); }), 0);
    EXPECT_EQ(changesAfter([&] {
                  writeFile(folder() / ".tavrin.json.swp", "editor");
                  std::filesystem::rename(folder() / ".tavrin.json.swp", file());
              }),
              1)
        << "an editor's save by rename";
    EXPECT_EQ(changesAfter([&] { std::filesystem::rename(file(), folder() / "old.json"); }), 1)
        << "moved away";
    EXPECT_EQ(changesAfter([&] { std::filesystem::rename(folder() / "old.json", file()); }), 1)
        << "moved back";
    EXPECT_EQ(changesAfter([&] { std::filesystem::remove(file()); }), 1) << "deleted";
    EXPECT_EQ(changesAfter([&] { std::filesystem::rename(folder() / "tavrin.json~", root() / "elsewhere"); }),
              0);
    EXPECT_EQ(changesAfter([&] { std::filesystem::rename(root() / "elsewhere", file()); }), 1)
        << "moved in from another folder";
}

TEST_F(ConfigurationFileMonitorTest, StartsOnceStopsForGoodAndWaitsForAMissingFolder) {
    monitor.stop(); // never started: nothing
    monitor.start();
    monitor.start();
    EXPECT_TRUE(monitor.monitoring());
    EXPECT_EQ(changesAfter([&] { writeFile(file(), "x"); }), 2) << "one registration, not two";
    monitor.stop();
    EXPECT_EQ(changesAfter([&] { writeFile(file(), "y"); }), 0);

    // A folder that is made only later (the iCloud folder before the first save) is found.
    ConfigurationFileMonitor later(coordination(), root() / "later" / "tavrin.json", "com.example.tavrin",
                                   [this] { ++changes; });
    later.start();
    std::filesystem::create_directories(root() / "later");
    std::this_thread::sleep_for(700ms);
    EXPECT_GE(changesAfter([&] { writeFile(root() / "later" / "tavrin.json", "z"); }), 1);
}

TEST(ConfigurationFileMonitorRegistration, ReleasingAStartedMonitorUnregistersIt) {
    PlatformFakes::FakeFileCoordination coordination;
    int changes = 0;
    {
        ConfigurationFileMonitor monitor(coordination, "/config/tavrin.json", "id", [&] { ++changes; });
        monitor.start();
        coordination.notify("/config", {"/config/./tavrin.json", {}});
        coordination.notify("/config", {"/config/a", "/config/b"});
        coordination.notify("/config", {});
        EXPECT_EQ(changes, 2) << "the file itself, and lost notices";
    }
    EXPECT_EQ(coordination.presenterCount(), 0u);
}

} // namespace

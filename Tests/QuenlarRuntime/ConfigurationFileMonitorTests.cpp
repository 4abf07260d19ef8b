#include "FileFixture.h"
#include "ObservedCoordination.h"

#include "Platform/Fakes/FakeFileCoordination.h"
#include "Quenlar/Runtime/ConfigurationFileMonitor.h"

#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

using Quenlar::ConfigurationFileMonitor;
using QuenlarRuntimeTests::FileFixture;
using QuenlarRuntimeTests::ObservedCoordination;

class ConfigurationFileMonitorTest : public ::testing::Test, public FileFixture {
protected:
    // Changes `monitor` was told of for `change`: all of them are in once a file touched after it
    // in the same folder has been noticed.
    int changesAfter(const ConfigurationFileMonitor &watcher, const std::function<void()> &change) {
        const int before = changes;
        change();
        const auto fence = watcher.presentedItemURL() / ("fence-" + std::to_string(++fences));
        writeFile(fence, "");
        EXPECT_TRUE(TestSupport::waitFor([&] { return observed.noticed(fence); }));
        return changes - before;
    }
    int changesAfter(const std::function<void()> &change) { return changesAfter(monitor, change); }

    std::atomic<int> changes{0};
    int fences = 0;
    ObservedCoordination observed{coordination()};
    ConfigurationFileMonitor monitor{observed, folder() / "." / "tavrin.json", "com.example.tavrin",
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
    EXPECT_EQ(observed.presenterCount(), 1);
    EXPECT_EQ(changesAfter([&] { writeFile(file(), "x"); }), 2) << "one registration, not two";
    monitor.stop();
    EXPECT_EQ(observed.presenterCount(), 0) << "no notice can come any more";
    const int stopped = changes;
    writeFile(file(), "y");
    EXPECT_EQ(changes, stopped);

    // A folder that is made only later (the iCloud folder before the first save) is found, which
    // may have changed the file, and from then on its file's changes are seen.
    ConfigurationFileMonitor later(observed, root() / "later" / "tavrin.json", "com.example.tavrin",
                                   [this] { ++changes; });
    later.start();
    std::filesystem::create_directories(root() / "later");
    ASSERT_TRUE(TestSupport::waitFor([&] { return changes > stopped; }));
    EXPECT_EQ(changesAfter(later, [&] { writeFile(root() / "later" / "tavrin.json", "z"); }), 2);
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

// A notice of the presented folder is matched without asking the folder: on a share that stalls the
// watch's loop would wait with it, and so would whoever stops the watch (a quit).
TEST(ConfigurationFileMonitorOnAShare, MatchesANoticeWithoutAskingTheFolder) {
    FUSE_SHARE_OR_SKIP();
    using namespace std::chrono_literals;
    const TestSupport::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "backing");
    TestSupport::FuseShare share(folder / "share", folder / "backing", {});
    // Shared with the notices' thread, which a failing match leaves waiting until the share ends.
    struct Watched {
        PlatformFakes::FakeFileCoordination coordination;
        std::atomic<int> changes{0};
        std::atomic<bool> told{false};
        std::unique_ptr<ConfigurationFileMonitor> monitor;
    };
    auto watched = std::make_shared<Watched>();
    const auto at = share.mountPoint();
    watched->monitor = std::make_unique<ConfigurationFileMonitor>(
        watched->coordination, at / "tavrin.json", "id", [watched = watched.get()] { ++watched->changes; });
    watched->monitor->start();
    share.setDelays({.lookup = TestSupport::FuseShare::never});
    std::thread([watched, at] {
        watched->coordination.notify(at, {at / "tavrin.schema.json", {}});
        watched->coordination.notify(at, {at / "tavrin.json", {}});
        watched->told = true;
    }).detach();
    EXPECT_TRUE(TestSupport::waitFor([&] { return watched->told.load(); }, 5s));
    EXPECT_EQ(watched->changes, 1);
}

} // namespace

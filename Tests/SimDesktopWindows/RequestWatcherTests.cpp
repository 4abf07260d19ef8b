/*
 * Drives a watcher on a temporary folder with real file writes and a rename, collecting the
 * reported contents under a mutex and polling their count, then compares the whole sequence once
 * the watcher is gone.
 */
#include "WindowsSession.h"

#include "SimDesktop/AppKit/RequestWatcher.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <unistd.h>

using TestSupport::waitFor;
using namespace std::chrono_literals;

using SimDesktopAppKit::RequestWatcher;

// Each write of the request counts, the same content again included, and a file renamed into place;
// other files in the folder do not; the file is never deleted by the watcher.
TEST(RequestWatcher, ReactsToEachWriteOfItsFile) {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/kit-watch-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    std::mutex m;
    // Declared outside the block so that the callback's targets outlive the watcher.
    std::vector<std::string> seen;
    {
        RequestWatcher watcher(folder, "fixture-reset-frame-history", [&](const std::string &content) {
            std::lock_guard lock(m);
            seen.push_back(content);
        });
        auto count = [&] {
            std::lock_guard lock(m);
            return seen.size();
        };
        for (int i = 0; i < 3; ++i) {
            std::ofstream(folder / "fixture-reset-frame-history") << "reset";
            // Waiting for counts 1, 2 and 3 in turn keeps successive writes from merging into one
            // report.
            ASSERT_TRUE(waitFor([&] { return count() == static_cast<std::size_t>(i + 1); }, 3s));
        }
        std::ofstream(folder / "other.txt") << "x";
        std::ofstream(folder / "staged") << "shot-1";
        std::filesystem::rename(folder / "staged", folder / "fixture-reset-frame-history");
        // Three resets plus the rename make four; a report for other.txt would add "x" and break
        // the comparison below.
        ASSERT_TRUE(waitFor([&] { return count() == 4; }, 3s));
    }
    // Reading without the lock relies on no callback running after the watcher's destruction.
    EXPECT_EQ(seen, (std::vector<std::string>{"reset", "reset", "reset", "shot-1"}));
    EXPECT_TRUE(std::filesystem::exists(folder / "fixture-reset-frame-history"));
    for (const char *bad : {"a/b", "", ".."})
        EXPECT_THROW(RequestWatcher(folder, bad, [](const std::string &) {}), std::invalid_argument);
    std::filesystem::remove_all(folder);
}

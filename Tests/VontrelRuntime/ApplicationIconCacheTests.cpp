/*
 * Walks one cache through a chain of identities that differ in pid, launch date or bundle path,
 * and counts how often an icon comes from the file loader and how often from the fallback. Each
 * step builds on what the step before left in the cache, so their order matters.
 */
#include "VontrelCore/Runtime/ApplicationIconCache.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using VontrelCore::ApplicationIconCache;
using VontrelCore::ApplicationIconIdentity;
using VontrelCore::IconImage;

IconImage image() {
    return IconImage::holding(QImage(4, 4, QImage::Format_ARGB32));
}

TEST(ApplicationIconCache, KeepsIconsAcrossSessionsAndDropsThoseOfRelaunchedOrMovedApplications) {
    // The process id in the name keeps test processes running at the same time from sharing, and
    // removing, one directory.
    const auto bundle =
        std::filesystem::temp_directory_path() / ("Icon" + std::to_string(::getpid()) + ".app");
    std::filesystem::create_directories(bundle);
    std::vector<std::string> fileLoads;
    int fallbacks = 0;
    ApplicationIconCache cache([&](const std::string &path) {
        fileLoads.push_back(path);
        return image();
    });
    const auto fallback = [&] {
        ++fallbacks;
        return image();
    };
    const ApplicationIconIdentity first{10, std::chrono::system_clock::time_point(std::chrono::seconds(1)),
                                        bundle.string(), std::nullopt, "com.example.a"};
    const auto icon = cache.load(first, ApplicationIconCache::bundlePresent(first), fallback);
    // Retaining the same identity keeps its entry, so the second load returns the same icon and
    // the loader count stays at 1.
    cache.retain({first}); // the next session
    EXPECT_EQ(cache.load(first, ApplicationIconCache::bundlePresent(first), fallback), icon);
    EXPECT_EQ(fileLoads.size(), 1u);

    auto relaunched = first;
    relaunched.pid = 11;
    relaunched.launchDate = std::chrono::system_clock::time_point(std::chrono::seconds(2));
    cache.retain({relaunched});
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_NE(cache.load(relaunched, ApplicationIconCache::bundlePresent(relaunched), fallback), icon);
    EXPECT_EQ(fileLoads.size(), 2u);

    auto moved = relaunched;
    moved.bundlePath = (bundle / "gone.app").string(); // no longer there: the application's own icon
    cache.load(moved, ApplicationIconCache::bundlePresent(moved), fallback);
    EXPECT_EQ(fallbacks, 1);
    EXPECT_EQ(fileLoads.size(), 2u);

    auto nothing = moved;
    nothing.pid = 12;
    EXPECT_TRUE(cache.load(nothing, ApplicationIconCache::bundlePresent(nothing), [] { return IconImage(); })
                    .isEmpty()); // nothing cached for it
    // The two entries are relaunched and moved, which share pid and launch date and differ only in
    // bundlePath. The empty image added none.
    EXPECT_EQ(cache.size(), 2u);
    cache.retain({});
    EXPECT_EQ(cache.size(), 0u);
    std::filesystem::remove_all(bundle);
}

} // namespace

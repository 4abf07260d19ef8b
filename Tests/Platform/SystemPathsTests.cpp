#include "Platform/SystemPaths.h"

#include <gtest/gtest.h>

using Platform::SystemPaths;

namespace {

TEST(SystemPaths, MapsTheSystemsOwnPathsIntoTheRootAndNothingElse) {
    const SystemPaths paths("/tmp/root");
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/hidutil", "/tmp/root/usr/bin/hidutil"},
        {"/usr/bin/killall", "/tmp/root/usr/bin/killall"},
        {"/usr/sbin/spctl", "/tmp/root/usr/sbin/spctl"},
        {"/Applications/Notes.app", "/tmp/root/Applications/Notes.app"},
        {"/System/Library/CoreServices/Finder.app", "/tmp/root/System/Library/CoreServices/Finder.app"},
        {"/Library/Preferences/x.plist", "/tmp/root/Library/Preferences/x.plist"},
        {"/Applications", "/tmp/root/Applications"},
        {"/ApplicationsX/a", "/ApplicationsX/a"},
        {"/usr/bin/env", "/usr/bin/env"},
        {"/usr/bin/hidutil2", "/usr/bin/hidutil2"},
        {"/bin/sh", "/bin/sh"},
        {"/tmp/x", "/tmp/x"},
        {"/tmp/root/usr/bin/open", "/tmp/root/usr/bin/open"},
        {"relative/Applications", "relative/Applications"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(paths.resolve(in), out) << in;
        EXPECT_EQ(paths.resolve(paths.resolve(in)), out) << "idempotent: " << in;
    }
}

TEST(SystemPaths, RewritesOnlyTheOpenTokenOfAScript) {
    const SystemPaths paths("/tmp/root");
    EXPECT_EQ(paths.resolveScript("sleep 1; /usr/bin/open \"$1\""), "sleep 1; /tmp/root/usr/bin/open \"$1\"");
    EXPECT_EQ(paths.resolveScript("/usr/bin/opener x; /usr/bin/killall Dock"),
              "/usr/bin/opener x; /usr/bin/killall Dock");
    EXPECT_EQ(paths.resolveScript(paths.resolveScript("/usr/bin/open -n a")), "/tmp/root/usr/bin/open -n a");
}

} // namespace

/*
 * Pins down how paths are translated between three views: the names the program uses, the
 * session's own paths and the files below a root directory. One direction puts the root in front
 * of certain system paths, and the other takes it off again, for single paths and for running
 * text. The tables hold near misses beside the matches, so that a comparison by bare prefix fails.
 * Mapping a path that is already mapped has to change nothing, because callers may pass a result
 * back in.
 */
#include "Platform/SystemPaths.h"

#include <gtest/gtest.h>

using Platform::SystemPaths;

namespace {

TEST(SystemPaths, MapsTheSystemsOwnPathsIntoTheRootAndNothingElse) {
    const SystemPaths paths("/tmp/root");
    // A match ends at a path component: "/Applications" itself is mapped, "/ApplicationsX/a" is
    // not. Below /usr/bin the tools are matched one by one, so hidutil is mapped while env and
    // hidutil2 stay as they are.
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

// A path a panel or a drop answers is the session's own; the program gets the file it names.
TEST(SystemPaths, NamesTheSessionsPathsAsTheProgramDoes) {
    const SystemPaths paths("/tmp/root");
    // The dots are folded before the root goes in front: "/Users/root/../../etc/passwd" becomes
    // "/etc/passwd" and then "/tmp/root/etc/passwd", so a path cannot climb out of the root. Names
    // that resolve maps by itself, such as "/Applications/Notes.app", are left without the root.
    const std::pair<const char *, const char *> cases[] = {
        {"/Users/root/Documents/good.json", "/tmp/root/Users/root/Documents/good.json"},
        {"/private/tmp/root/x.json", "/tmp/root/private/tmp/root/x.json"},
        {"/Users/root/../../etc/passwd", "/tmp/root/etc/passwd"},
        {"/", "/tmp/root"},
        {"/Applications/Notes.app", "/Applications/Notes.app"},
        {"/System/Applications", "/System/Applications"},
        {"/tmp/root/Users/root/a.json", "/tmp/root/Users/root/a.json"},
        {"relative.json", "relative.json"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(paths.fromSession(in), out) << in;
        EXPECT_EQ(paths.fromSession(paths.fromSession(in)), out) << "idempotent: " << in;
    }
    EXPECT_EQ(SystemPaths("").fromSession("/Users/root/a.json"), "/Users/root/a.json");

    // The root is taken off only where resolve would put it back. A file below Users keeps its
    // full path, as its short name would no longer lead to it.
    const std::pair<const char *, const char *> named[] = {
        {"/tmp/root/Applications/Notes.app", "/Applications/Notes.app"},
        {"/tmp/root/usr/bin/open", "/usr/bin/open"},
        {"/tmp/root/Users/root/Apps/A.app", "/tmp/root/Users/root/Apps/A.app"},
        {"/tmp/root", "/tmp/root"},
        {"/tmp/rootless/Applications/A.app", "/tmp/rootless/Applications/A.app"},
    };
    for (const auto &[in, out] : named) {
        EXPECT_EQ(paths.systemName(in), out) << in;
        EXPECT_EQ(paths.resolve(paths.systemName(in)), in) << "leads back to the file: " << in;
    }
}

// What a person reads names the session's paths, as the panels show them, never the host's.
TEST(SystemPaths, APersonReadsTheSessionsPaths) {
    const SystemPaths paths("/tmp/root");
    const std::pair<const char *, const char *> cases[] = {
        {"/tmp/root/Users/root/Library/Application Support/Tavrin",
         "/Users/root/Library/Application Support/Tavrin"},
        {"/tmp/root", "/"},
        {"/tmp/rootless/a.json", "/tmp/rootless/a.json"},
        {"/etc/hosts", "/etc/hosts"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(paths.sessionPath(in), out) << in;
    EXPECT_EQ(SystemPaths("").sessionPath("/tmp/root/a"), "/tmp/root/a");

    // In running text the root counts only as a whole path: "/tmp/rootless/a" goes on past its
    // name and "/x/tmp/root/b" has something before it, so both stay. The root standing alone
    // becomes "/".
    const std::pair<const char *, const char *> texts[] = {
        {"无法写入文件“/tmp/root/Users/root/Folder.json”：是一个文件夹",
         "无法写入文件“/Users/root/Folder.json”：是一个文件夹"},
        {"“/tmp/root”与“/tmp/root/a”", "“/”与“/a”"},
        {"/tmp/rootless/a and /x/tmp/root/b", "/tmp/rootless/a and /x/tmp/root/b"},
        {"no path", "no path"},
    };
    for (const auto &[in, out] : texts)
        EXPECT_EQ(paths.sessionText(in), out) << in;
}

TEST(SystemPaths, RewritesOnlyTheOpenTokenOfAScript) {
    const SystemPaths paths("/tmp/root");
    EXPECT_EQ(paths.resolveScript("sleep 1; /usr/bin/open \"$1\""), "sleep 1; /tmp/root/usr/bin/open \"$1\"");
    // The token must end after "open", so "opener" is left alone. killall stays too, although
    // resolve maps it when it is given as a path.
    EXPECT_EQ(paths.resolveScript("/usr/bin/opener x; /usr/bin/killall Dock"),
              "/usr/bin/opener x; /usr/bin/killall Dock");
    EXPECT_EQ(paths.resolveScript(paths.resolveScript("/usr/bin/open -n a")), "/tmp/root/usr/bin/open -n a");
}

} // namespace

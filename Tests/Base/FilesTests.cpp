/*
 * Runs the file functions against real files in a fresh temporary folder for each fixture test.
 * Failures are turned into text by `errorOf`, and many tests list the folder at the end to show
 * that no temporary was left behind. Conditions a process cannot take back, such as a system call
 * filter or a dropped user id, are set up in a forked child while the parent checks the resulting
 * files.
 */
#include "Base/Files.h"

#include "Base/Error.h"
#include "Base/Uuid.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace Base::Files;

namespace {

class Files : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because `mkdtemp` replaces the X's in place.
        char name[] = "/tmp/BaseFilesTests.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override { fs::remove_all(root); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to compare with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
};

// Gives the description of the error thrown, or an empty string when nothing was thrown. Any other
// exception type passes through and fails the test.
std::string errorOf(const std::function<void()> &body) {
    try {
        body();
    } catch (const Base::Error &error) {
        EXPECT_EQ(error.domain(), "Tavrin.Files");
        return error.description();
    }
    return "";
}

} // namespace

TEST_F(Files, WriteAtomicallyCreatesAndReplaces) {
    const auto file = root / "config.json";
    writeAtomically(file, "first");
    EXPECT_EQ(readAll(file), "first");
    // The length is given because a string built from the literal alone would end at the embedded
    // zero.
    writeAtomically(file, std::string("sec\0nd", 6), 0600);
    EXPECT_EQ(readAll(file), std::string("sec\0nd", 6));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    writeAtomically(file, "");
    EXPECT_EQ(readAll(file), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

// A replaced file keeps who may read and write it, whatever the umask would make of a new one; a
// new file is made 0644 less the umask, and a mode given is the mode.
TEST_F(Files, WriteAtomicallyKeepsTheModeOfTheFileItReplaces) {
    const auto file = root / "private.json";
    // The umask belongs to the whole process, so it is fixed for the test and put back before the
    // end. 022 would take group write from 0664, so that case shows the old mode being kept rather
    // than a new one made.
    const auto umask = ::umask(022);
    const struct {
        unsigned before;
        std::optional<unsigned> given;
        unsigned after;
    } cases[] = {{0600, {}, 0600}, {0640, {}, 0640}, {0664, {}, 0664}, {0400, {}, 0400}, {0644, 0600, 0600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        // Removed first, so that a case does not inherit the mode left by the one before.
        fs::remove(file);
        writeAtomically(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        writeAtomically(file, "new", c.given);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
        EXPECT_EQ(readAll(file), "new");
    }
    fs::remove(file);
    writeAtomically(file, "new");
    struct stat made {};
    ASSERT_EQ(::stat(file.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0644u);
    ::umask(umask);
    EXPECT_EQ(entries(), std::vector<std::string>{"private.json"});
}

// An access ACL as the file system stores it: user::rw- user:1234:rw- group::<group> mask::<mask>
// other::---.
std::string accessAcl(unsigned group, unsigned mask) {
    // A four-byte header, then eight bytes for each entry: tag and permissions in two bytes each
    // and the id in four, lowest byte first. The id 1234 is 0x04D2 and is stored as D2 04 00 00.
    // Entries that name no particular user or group carry an id of all ones.
    std::string acl{'\2', '\0', '\0', '\0'};
    const auto entry = [&](unsigned tag, unsigned permissions, unsigned id) {
        const unsigned char bytes[] = {
            static_cast<unsigned char>(tag),         0,
            static_cast<unsigned char>(permissions), 0,
            static_cast<unsigned char>(id),          static_cast<unsigned char>(id >> 8),
            static_cast<unsigned char>(id >> 16),    static_cast<unsigned char>(id >> 24)};
        acl.append(reinterpret_cast<const char *>(bytes), sizeof bytes);
    };
    entry(0x01, 06, ~0u);
    entry(0x02, 06, 1234);
    entry(0x04, group, ~0u);
    entry(0x10, mask, ~0u);
    entry(0x20, 0, ~0u);
    return acl;
}

std::optional<std::string> attributeOf(const fs::path &path, const char *name) {
    char value[256];
    // A missing attribute and one larger than the buffer both give none; the ACL built above takes
    // 4 + 5 × 8 = 44 bytes and fits.
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::nullopt : std::optional<std::string>(std::string(value, size));
}

// Gives the file an ACL and a user attribute; false where the file system takes neither.
bool giveAttributes(const fs::path &file, const std::string &acl) {
    // Either refusal gives false. The 6 is the length of "synced" without its terminating zero.
    return ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0 &&
           ::setxattr(file.c_str(), "user.origin", "synced", 6, 0) == 0;
}

// Runs `body` in a child process after `prepare`; its exit status (0 when `body` returned).
int inChild(const std::function<void()> &prepare, const std::function<void()> &body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Only an exception shows in the status: a failed expectation inside `body` would be
        // recorded in the child's copy of the test state and lost, so checks belong in the parent.
        // The child leaves through `_exit`, which skips the exit handlers and stream buffers it
        // inherited.
        int status = 0;
        try {
            prepare();
            body();
        } catch (const std::exception &error) {
            std::cerr << error.what() << '\n';
            status = 1;
        }
        ::_exit(status);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, distinct from the 1 of a thrown exception.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// From here on this process may set no extended attribute: as a file system that keeps none.
void refuseSettingAttributes() {
    // The jump numbers count the instructions to skip: 3, 2 and 1 from the successive comparisons
    // all land on the last return, which fails the call with EOPNOTSUPP. Other calls fall through
    // to the allow. A comparison added or moved needs these numbers worked out again.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsetxattr, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setxattr, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_lsetxattr, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without extra privileges the kernel accepts a filter only after no-new-privileges is set.
    // Neither can be undone, hence the use in a child only.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        throw std::runtime_error("no seccomp filter");
}

// A file shared through its ACL keeps the ACL and its other attributes. Where the new file can take
// none, the owning group gets what its own entry gave it within the mask, never the mask the mode
// shows: no one reads the file who could not before.
TEST_F(Files, WriteAtomicallyKeepsTheAclOrGivesTheGroupNoMore) {
    const auto file = root / "shared.json";
    // The refused mode gives the group its own entry masked: 0 & 6 = 0 gives 0600, 4 & 6 = 4 gives
    // 0640, and 6 & 4 = 4 gives 0640.
    const struct {
        unsigned group, mask, keptMode, refusedMode;
    } cases[] = {{0, 06, 0660, 0600}, {04, 06, 0660, 0640}, {06, 04, 0640, 0640}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + " within " + std::to_string(c.mask));
        const auto acl = accessAcl(c.group, c.mask);
        writeAtomically(file, "old", 0600);
        if (!giveAttributes(file, acl))
            GTEST_SKIP() << "this file system keeps no ACL";
        writeAtomically(file, "new");
        EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), acl);
        EXPECT_EQ(attributeOf(file, "user.origin"), "synced");
        // With an ACL present, the group bits of the mode show the mask, so the first case reads
        // 0660 although the group's own entry grants nothing.
        EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions() & fs::perms::all), c.keptMode);

        // The file still carries the ACL from the write above. The filter stops attributes from
        // being set, not read, so the child can see what the old file granted.
        ASSERT_EQ(inChild(refuseSettingAttributes, [&] { writeAtomically(file, "newer"); }), 0);
        EXPECT_EQ(readAll(file), "newer");
        EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), std::nullopt);
        EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions() & fs::perms::all), c.refusedMode);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"shared.json"});
}

// A user who may not give the file its owner back (another user's file in the user's folder) still
// gives it its group, when the user is one of the group.
TEST_F(Files, WriteAtomicallyKeepsTheGroupWhenTheOwnerCannotBeKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to act as two users";
    // Used as bare numbers, so no such accounts need to exist.
    constexpr uid_t user = 4320, owner = 4321;
    constexpr gid_t group = 4322;
    const auto folder = root / "user";
    fs::create_directory(folder);
    // `mkdtemp` makes the folder for its owner alone; 0711 lets the other user pass through it to
    // the inner folder.
    ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
    // Owning the folder lets the user put a new file in place of one that belongs to somebody
    // else.
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    const auto file = folder / "config.json";
    writeAtomically(file, "old");
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const auto becomeUser = [] {
        const gid_t groups[] = {group};
        // The user id goes last, since giving it up also gives up the right to change groups. The
        // primary group becomes 4320, so 4322 is held only as a supplementary group.
        if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            throw std::runtime_error("cannot become the user");
    };
    ASSERT_EQ(inChild(becomeUser, [&] { writeAtomically(file, "new"); }), 0);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only a privileged process may give a file away, so the replacement belongs to the user who
    // wrote it.
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readAll(file), "new");
}

TEST_F(Files, WriteAtomicallyFailsCleanly) {
    const auto missing = root / "missing" / "a.json";
    // The parent folder is not created on the way; its absence is the error.
    EXPECT_EQ(errorOf([&] { writeAtomically(missing, "x"); }),
              "无法写入文件“" + missing.string() + "”：文件或文件夹不存在");

    const auto folder = root / "folder";
    fs::create_directory(folder);
    fs::path inside = folder / "keep";
    std::ofstream(inside) << "kept";
    // A folder in the target's place must make the write fail and stay as it is, contents
    // included.
    EXPECT_NE(errorOf([&] { writeAtomically(folder, "x"); }), "");
    EXPECT_EQ(readAll(inside), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"folder"});
}

TEST_F(Files, OldFileStaysIntactWhenTheWriteFails) {
    const auto file = root / "config.json";
    writeAtomically(file, "old contents");

    // Make write() fail part-way with EFBIG, as a full disk would fail it.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The first four
    // bytes still fit, which makes the failure come after part of the data was written.
    small.rlim_cur = 4;
    // The signal has to be ignored before this takes effect, because its default action would end
    // the process instead of letting the write return an error.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = errorOf([&] { writeAtomically(file, "new contents that do not fit"); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal are both back to normal before the checks, whose own output could otherwise
    // run into the limit.
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(error, "无法写入文件“" + file.string() + "”：文件过大");
    EXPECT_EQ(readAll(file), "old contents");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

TEST_F(Files, ReadAllChecksTheCap) {
    const auto file = root / "a";
    writeAtomically(file, "12345");
    // The cap is inclusive: five bytes pass a cap of 5 and fail a cap of 4.
    EXPECT_EQ(readAll(file, 5), "12345");
    EXPECT_EQ(errorOf([&] { readAll(file, 4); }), "无法读取文件“" + file.string() + "”：文件超过 4 字节");
    // /proc files report size 0 and then deliver more: the cap holds while reading.
    EXPECT_EQ(errorOf([&] { readAll("/proc/self/status", 10); }),
              "无法读取文件“/proc/self/status”：文件超过 10 字节");
    EXPECT_FALSE(readAll("/proc/self/status").empty());
}

TEST_F(Files, ReadAllRefusesWhatIsNotARegularFile) {
    const auto missing = root / "missing";
    EXPECT_EQ(errorOf([&] { readAll(missing); }),
              "无法读取文件“" + missing.string() + "”：文件或文件夹不存在");
    EXPECT_EQ(errorOf([&] { readAll(root); }), "无法读取文件“" + root.string() + "”：这是一个文件夹");
    const auto fifo = root / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No one writes to this FIFO, so an ordinary blocking open would wait without end; the test
    // would hang rather than fail.
    EXPECT_EQ(errorOf([&] { readAll(fifo); }), "无法读取文件“" + fifo.string() + "”：不是普通文件");
    // An endless device is refused for its kind, not for passing the cap.
    EXPECT_EQ(errorOf([&] { readAll("/dev/zero", 1024); }), "无法读取文件“/dev/zero”：不是普通文件");
}

// The comparison reads in pieces: a difference in any piece, at either end or in the size, counts.
TEST_F(Files, HoldsComparesTheWholeFile) {
    const auto file = root / "a";
    const std::string big(200'000, 'x');
    // The changed byte is the very last here and the very first below, so a comparison that skips
    // either end gives a wrong answer.
    auto lastDiffers = big;
    lastDiffers.back() = 'y';
    auto firstDiffers = big;
    firstDiffers.front() = 'y';
    const struct {
        std::string written, compared;
        bool same;
    } cases[] = {
        {"", "", true},          {"abc", "abc", true},      {"abc", "abd", false},
        {"abc", "ab", false},    {"ab", "abc", false},      {"", "a", false},
        {big, big, true},        {big, lastDiffers, false}, {big, firstDiffers, false},
        {big, big + "x", false},
    };
    for (const auto &testCase : cases) {
        writeAtomically(file, testCase.written);
        EXPECT_EQ(holds(file, testCase.compared), testCase.same)
            << testCase.written.size() << " against " << testCase.compared.size();
    }
    // Even against empty contents a missing file is an error, not a match and not a plain false.
    EXPECT_EQ(errorOf([&] { holds(root / "missing", ""); }),
              "无法读取文件“" + (root / "missing").string() + "”：文件或文件夹不存在");
    EXPECT_EQ(errorOf([&] { holds(root, ""); }), "无法读取文件“" + root.string() + "”：这是一个文件夹");
}

// A copy appears whole under its name or not at all, and never replaces what is there, a link to
// nothing included.
TEST_F(Files, CopyFileNeverReplacesAnything) {
    const auto from = root / "from.json";
    writeAtomically(from, "older");
    const auto to = root / "to.json";
    copyFile(from, to);
    EXPECT_EQ(readAll(to), "older");
    // The source changes first, so an overwritten target would show as "newer".
    writeAtomically(from, "newer");
    EXPECT_NE(errorOf([&] { copyFile(from, to); }), "");
    EXPECT_EQ(readAll(to), "older");
    const auto link = root / "link.json";
    // A check that follows links would report nothing at this name, yet the link itself must
    // survive.
    fs::create_symlink("nowhere.json", link);
    EXPECT_NE(errorOf([&] { copyFile(from, link); }), "");
    EXPECT_EQ(fs::read_symlink(link), "nowhere.json");
    EXPECT_EQ(entries(), (std::vector<std::string>{"from.json", "link.json", "to.json"}));
}

// Temporaries of killed writers are swept; one whose writer still holds it is not, and nothing else
// beside the file is touched, however like a temporary its name looks.
TEST_F(Files, RemoveTemporariesRemovesOnlyTheWritersOwnUnheldOnes) {
    const auto file = root / "to.json";
    // Builds the name of a temporary for `to.json`; the names below vary the middle, and two are
    // written out in full to miss the pattern.
    const auto named = [](const std::string &middle) { return ".to.json." + middle + ".tmp"; };
    const std::string killed = named(Base::Uuid::random().string());
    const std::string held = named(Base::Uuid::random().string());
    const std::string linked = named(Base::Uuid::random().string());
    const std::string folder = named(Base::Uuid::random().string());
    const std::string link = named(Base::Uuid::random().string());
    std::string lowerCase = named(Base::Uuid::random().string());
    // Only the id can change here, the rest being lower case already. The file must stay, so the
    // case of the id matters.
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), ::tolower);
    for (const std::string &name :
         {killed, held, linked, lowerCase, named("notes"), named(""),
          std::string(".other.json.") + Base::Uuid::random().string() + ".tmp", std::string(".to.json.D")})
        std::ofstream(root / name) << "x";
    // These have fitting names but must stay for what they are: a file with a second hard link, a
    // folder, and a symbolic link.
    fs::create_hard_link(root / linked, root / "kept.json");
    fs::create_directory(root / folder);
    fs::create_symlink(root / "kept.json", root / link);
    // A `flock` lock belongs to the open file, not the process, so it also holds against another
    // open of the same file made by this test. Read-only access is enough to take it.
    const int holder = ::open((root / held).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto before = entries();
    removeTemporaries(file);
    // `before` becomes the expected listing: the first sweep may take only the killed writer's
    // file.
    std::erase(before, killed);
    EXPECT_EQ(entries(), before);
    ::close(holder);
    // Closing the descriptor released the lock, so the same file now counts as abandoned.
    removeTemporaries(file);
    std::erase(before, held);
    EXPECT_EQ(entries(), before);
}

TEST_F(Files, CreateDirectories) {
    const auto deep = root / "a" / "b" / "c";
    createDirectories(deep);
    EXPECT_TRUE(fs::is_directory(deep));
    createDirectories(deep); // existing is fine
    const auto file = root / "file";
    writeAtomically(file, "x");
    // A file in the way is an error both as the folder itself and as a parent of it.
    EXPECT_NE(errorOf([&] { createDirectories(file); }), "");
    EXPECT_NE(errorOf([&] { createDirectories(file / "sub"); }), "");
}

TEST_F(Files, StandardizedResolvesLinksAndDots) {
    fs::create_directories(root / "real" / "inner");
    fs::create_directory_symlink(root / "real", root / "link");
    const auto real = standardized(root); // mkdtemp's folder may itself sit behind a link
    struct Case {
        fs::path input, expected;
    };
    // Links are resolved before `..` is applied, components that do not exist are still tidied,
    // trailing slashes go, and `..` at the root stays at the root. So `link/missing/../new`
    // becomes `real/new`, though neither `missing` nor `new` exists.
    const Case cases[] = {
        {root / "real", real / "real"},
        {root / "link", real / "real"},
        {root / "link" / "inner" / "..", real / "real"},
        {root / "link" / "." / "inner/", real / "real" / "inner"},
        {root / "link" / "missing" / ".." / "new", real / "real" / "new"},
        {root / "nothing" / "x.app" / "", real / "nothing" / "x.app"},
        {"/", "/"},
        {"/..", "/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.string());
        EXPECT_EQ(standardized(c.input), c.expected);
    }
    EXPECT_TRUE(standardized("relative/x").is_absolute());
}

TEST(FilePaths, ExtensionAndLastComponent) {
    struct Case {
        std::string path, last, extension;
    };
    // Trailing slashes are ignored, except that a path of slashes alone gives "/". The extension
    // follows the last dot of the last component, so `a.tar.gz` gives "gz" and the dot in `/x.y/z`
    // does not count. A leading dot starts a name, and a final dot leaves the extension empty.
    const Case cases[] = {
        {"/Applications/X.app", "X.app", "app"},
        {"/Applications/X.APP", "X.APP", "APP"},
        {"/Applications/X.app/", "X.app", "app"},
        {"/Applications/X.app//", "X.app", "app"},
        {"a.app/", "a.app", "app"},
        {".app", ".app", ""},
        {"/x/.app", ".app", ""},
        {"/x/a.tar.gz", "a.tar.gz", "gz"},
        {"/x.y/z", "z", ""},
        {"/x/a.", "a.", ""},
        {"/", "/", ""},
        {"//", "/", ""},
        {"", "", ""},
        {"name", "name", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.extension);
    }
}

#include "VerificationSession.h"

#include "Support/TemporaryFolder.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Json = nlohmann::json;

// Caps Lock turned into Left Control, as a killed run of the input check leaves it.
constexpr auto remapped =
    R"([{"HIDKeyboardModifierMappingDst":30064771296,"HIDKeyboardModifierMappingSrc":30064771129}])";
// Someone else's journal: Caps Lock back to A.
constexpr auto plantedJournal =
    R"([{"HIDKeyboardModifierMappingDst":30064771076,"HIDKeyboardModifierMappingSrc":30064771129}])";
constexpr uid_t nobody = 65534;

struct Mode {
    std::vector<std::string> options;
    std::string failurePrefix;
};

void PrintTo(const Mode &mode, std::ostream *out) {
    for (const auto &option : mode.options)
        *out << option << ' ';
}

// Every mode that takes TAVRIN_VERIFY_OUT, with the start of its failure line.
const std::vector<Mode> modes{
    {{"--verify-actions"}, "ACTION VERIFY FAILED: "},
    {{"--verify-window-right-half"}, "窗口布局验证无法开始："},
    {{"--verify-finder-window-actions"}, "Finder 窗口验证无法开始："},
    {{"--verify-runtime"}, "RUNTIME VERIFY FAILED: "},
    {{"--verify-mouse-gestures"}, "MOUSE GESTURE VERIFY FAILED: "},
    {{"--verify"}, "VERIFY FAILED: "},
    {{"--verify", "--verify-action-ui"}, "ACTION UI VERIFY FAILED: "},
    {{"--verify", "--verify-double-press-ui"}, "FAIL: "},
    {{"--verify", "--verify-dock-icon"}, "Dock icon verification failed: "},
};

// The files below a folder, as a listing to compare.
std::vector<std::string> listing(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::ranges::sort(names);
    return names;
}

} // namespace

// An output folder the user names that is not safely theirs (a link into another folder, a folder
// of another user, one others can write) is refused by every mode before anything is read from or
// written into it: the folder keeps only what was planted there, and a planted Caps Lock journal
// is never replayed. A refusal is a failure: the status says so in every mode, also in those whose
// verdict is otherwise only in their result file.
class NamedOutputFolder : public VerificationSession, public ::testing::WithParamInterface<Mode> {};

TEST_P(NamedOutputFolder, IsRefusedBeforeAnythingIsReadOrWritten) {
    const auto &mode = GetParam();
    const auto temporary = output().parent_path() / "named-tmp";
    std::filesystem::create_directories(temporary);
    struct Case {
        const char *name;
        std::string reason;
        // Makes the named folder; answers the folder whose content must stay as planted.
        std::function<std::filesystem::path(const std::filesystem::path &named)> plant;
        bool needsRoot = false;
        // Appended to the name as given: a trailing separator, "." or ".." would have the link
        // followed.
        std::string given = "";
    };
    const auto withJournal = [](const std::filesystem::path &folder) {
        std::filesystem::create_directories(folder);
        TestSupport::writeFile(folder / "caps-recovery.json", plantedJournal);
    };
    const auto linkIntoAnother = [&](const std::filesystem::path &named) {
        const auto theirs = named.parent_path() / (named.filename().string() + "-theirs");
        withJournal(theirs);
        std::filesystem::create_directory_symlink(theirs, named);
        return theirs;
    };
    const auto writableBy = [&](std::filesystem::perms mode) {
        return [&withJournal, mode](const std::filesystem::path &named) {
            withJournal(named);
            std::filesystem::permissions(named, mode);
            return named;
        };
    };
    const std::vector<Case> cases{
        {"a link into another folder", "它是一个链接", linkIntoAnother},
        {"a link given with a trailing separator", "它是一个链接", linkIntoAnother, false, "/"},
        {"a link given as its own folder", "它是一个链接", linkIntoAnother, false, "/."},
        {"a link given through a folder in it and back", "它是一个链接", linkIntoAnother, false, "/x/.."},
        {"a folder others can write", "其他用户可以写入它", writableBy(std::filesystem::perms::all)},
        {"a folder its group can write", "其他用户可以写入它",
         writableBy(std::filesystem::perms::owner_all | std::filesystem::perms::group_all)},
        {"a folder others but not its group can write", "其他用户可以写入它",
         writableBy(std::filesystem::perms::owner_all | std::filesystem::perms::others_all)},
        {"another user's folder", "它不属于当前用户",
         [&](const std::filesystem::path &named) {
             withJournal(named);
             EXPECT_EQ(::chown(named.c_str(), nobody, nobody), 0);
             EXPECT_EQ(::chown((named / "caps-recovery.json").c_str(), nobody, nobody), 0);
             return named;
         },
         true},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the superuser can give a folder to another user.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        control({"hid", "mapping", remapped});
        const auto named = output().parent_path() / ("named-" + std::to_string(index++));
        const auto planted = c.plant(named);
        const auto before = listing(planted);
        auto environment = fixtureEnvironment();
        environment["TAVRIN_VERIFY_OUT"] = named.string() + c.given;
        environment["TAVRIN_FIXTURE"] = inRoot(SimDesktopFixtures::inputFixtureExecutable).string();
        environment["TMPDIR"] = temporary.string();
        const auto outcome =
            finish(start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), mode.options, environment));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.errors.starts_with(mode.failurePrefix)) << outcome.errors;
        EXPECT_NE(
            outcome.errors.find("输出文件夹不安全，已拒绝使用：" + named.string() + "（" + c.reason + "）"),
            std::string::npos)
            << outcome.errors;
        EXPECT_EQ(listing(planted), before);
        EXPECT_EQ(TestSupport::readFile(planted / "caps-recovery.json"), plantedJournal);
        EXPECT_EQ(control({"hid", "mapping"})[0]["mapping"], Json::parse(remapped));
        EXPECT_TRUE(fixtureGone());
        EXPECT_TRUE(fixtureGone(SimDesktopFixtures::inputFixture));
    }
}

// An empty TAVRIN_VERIFY_OUT is set: the modes with a default folder take it as the name it is,
// which names no folder, and refuse it with the same reason; the default folder is not made.
class EmptyOutputFolder : public VerificationSession, public ::testing::WithParamInterface<Mode> {};

TEST_P(EmptyOutputFolder, IsRefusedAndTheDefaultFolderIsNotUsed) {
    const auto &mode = GetParam();
    const auto temporary = output().parent_path() / "empty-tmp";
    std::filesystem::create_directories(temporary);
    auto environment = fixtureEnvironment();
    environment["TAVRIN_VERIFY_OUT"] = "";
    environment["TAVRIN_FIXTURE"] = inRoot(SimDesktopFixtures::inputFixtureExecutable).string();
    environment["TMPDIR"] = temporary.string();
    const auto outcome =
        finish(start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), mode.options, environment));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.starts_with(mode.failurePrefix)) << outcome.errors;
    EXPECT_NE(outcome.errors.find("无法创建文件夹“”：文件或文件夹不存在"), std::string::npos)
        << outcome.errors;
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    EXPECT_TRUE(fixtureGone(SimDesktopFixtures::inputFixture));
}

// A mode given a folder that others can write as its output folder refuses it.
class WritableOutputFolder : public VerificationSession, public ::testing::WithParamInterface<Mode> {
protected:
    // The mode run with `named` (made here, everybody may write it) as its output folder; its
    // refusal checked, the folder shown in it as `shown`.
    Outcome runRefused(const std::filesystem::path &named, const std::filesystem::path &shown) {
        const auto &mode = GetParam();
        std::filesystem::create_directories(named);
        std::filesystem::permissions(named, std::filesystem::perms::all);
        auto environment = fixtureEnvironment();
        environment["TAVRIN_VERIFY_OUT"] = named.string();
        environment["TAVRIN_FIXTURE"] = inRoot(SimDesktopFixtures::inputFixtureExecutable).string();
        auto outcome =
            finish(start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), mode.options, environment));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.errors.starts_with(mode.failurePrefix)) << outcome.errors;
        EXPECT_NE(
            outcome.errors.find("输出文件夹不安全，已拒绝使用：" + shown.string() + "（其他用户可以写入它）"),
            std::string::npos)
            << outcome.errors;
        return outcome;
    }
};

// An output folder is a name a person gives, a share that answers late or never included: every mode
// makes and opens it off its main thread, where the taps answer. Here one in the home, which the
// session's file guard watches: the refusal is told as ever, and the guard found no call on it.
class OutputFolderInTheHome : public WritableOutputFolder {};

TEST_P(OutputFolderInTheHome, IsOpenedOffTheMainThread) {
    const auto named = program().paths().home() / "Documents" / "evidence";
    runRefused(named, named);
}

// A folder name holding a line break never makes a line of its own: the line that shows it (here
// the refusal of a folder others can write) keeps it escaped, so no forged verdict is printed.
class ControlCharactersInTheOutputFolder : public WritableOutputFolder {};

TEST_P(ControlCharactersInTheOutputFolder, StayOnTheLineThatShowsThem) {
    const std::string forged = "ACTION VERIFY PASS: 99 cases; forged";
    const auto outcome = runRefused(output().parent_path() / ("named\n" + forged + "\r\u202E"),
                                    output().parent_path() / ("named\\n" + forged + "\\r\\u{202E}"));
    EXPECT_EQ(outcome.errors.find("\n" + forged), std::string::npos) << outcome.errors;
    for (const auto &line : outcome.lines)
        EXPECT_FALSE(line.starts_with(forged)) << line;
}

const auto modeName = [](const ::testing::TestParamInfo<Mode> &info) {
    std::string name;
    for (const auto &option : info.param.options)
        for (const char ch : option)
            if (std::isalnum(static_cast<unsigned char>(ch)))
                name += ch;
    return name;
};

INSTANTIATE_TEST_SUITE_P(EveryMode, NamedOutputFolder, ::testing::ValuesIn(modes), modeName);
INSTANTIATE_TEST_SUITE_P(EveryMode, ControlCharactersInTheOutputFolder, ::testing::ValuesIn(modes), modeName);
INSTANTIATE_TEST_SUITE_P(EveryMode, OutputFolderInTheHome, ::testing::ValuesIn(modes), modeName);

// `--verify-runtime` and `--verify`.
INSTANTIATE_TEST_SUITE_P(ModesWithADefaultFolder, EmptyOutputFolder,
                         ::testing::ValuesIn(std::vector<Mode>{modes[3], modes[5]}), modeName);

#include "Ruskell/Runtime/NativeUpdateHelper.h"

#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace Ruskell {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using TestSupport::readFile;
using TestSupport::writeFile;

const std::string identifier = "com.example.tavrin";

// A staged new bundle and an installed old one on disk; the process, the clock and the relaunch
// stand in, and any move can be made to fail.
class Helper : public testing::Test {
public:
    Helper() {
        makeBundle(installed(), identifier, "old");
        makeBundle(staged(), identifier, "new");
        configuration_.bundleIdentifier = identifier;
    }

    static void makeBundle(const fs::path &bundle, const std::string &id, const std::string &content) {
        writeFile(bundle / "Contents/Info.plist",
                  "<plist><dict><key>CFBundleIdentifier</key><string>" + id + "</string></dict></plist>");
        writeFile(bundle / "Contents/MacOS/Tavrin", content, 0755);
    }
    static std::optional<std::string> identifierOf(const fs::path &bundle) {
        std::error_code error;
        if (!fs::is_regular_file(bundle / "Contents/Info.plist", error))
            return std::nullopt;
        const std::string plist = readFile(bundle / "Contents/Info.plist");
        const auto start = plist.find("<string>") + 8;
        return plist.substr(start, plist.find("</string>") - start);
    }
    std::string contentAt(const fs::path &bundle) const { return readFile(bundle / "Contents/MacOS/Tavrin"); }

    // Before and after each change of the file system: the process dies at step `killAfterSteps`.
    void step() {
        if (killAfterSteps && steps_++ == *killAfterSteps)
            ::raise(SIGKILL);
    }

    fs::path installed() const { return folder_ / "Applications/Tavrin.app"; }
    fs::path staged() const { return folder_ / "tmp/tavrin-update-1/Tavrin.app"; }

    NativeUpdateHelper::Ports ports() {
        return {[this] { return std::optional<fs::path>(ownBundle_); },
                identifierOf,
                [this](pid_t) { return aliveChecks_-- > 0; },
                [this](std::chrono::milliseconds) { ++sleeps_; },
                [this](const fs::path &from, const fs::path &to) {
                    step();
                    if (++moves_ == failMove)
                        failingMove(from, to);
                    else
                        NativeUpdateHelper::moveItem(from, to);
                    step();
                },
                [this](const fs::path &first, const fs::path &second) {
                    step();
                    const bool exchanged = canExchange && NativeUpdateHelper::exchangeItems(first, second);
                    step();
                    return exchanged;
                },
                [this](const fs::path &bundle) {
                    if (failRelaunch)
                        throw std::runtime_error("open failed");
                    relaunched_.push_back(bundle);
                },
                [this](const std::string &line) { reports_.push_back(line); }};
    }
    std::optional<int> run(std::vector<std::string> arguments) {
        return NativeUpdateHelper::runIfRequested(arguments, configuration_, ports());
    }
    std::optional<int> runHelper() {
        return run({"Tavrin", "--native-update-helper", installed().string(), "4242"});
    }
    std::vector<std::string> applicationFolder() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_ / "Applications"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TestSupport::TemporaryFolder folder_;
    NativeUpdateConfiguration configuration_;
    fs::path ownBundle_ = staged();
    int aliveChecks_ = 2;
    int sleeps_ = 0;
    int moves_ = 0;
    int failMove = 0;
    bool canExchange = true;
    std::optional<int> killAfterSteps;
    int steps_ = 0;
    // A move that leaves half of its work behind, then fails.
    std::function<void(const fs::path &, const fs::path &)> failingMove = [](const fs::path &,
                                                                             const fs::path &to) {
        writeFile(to / "Contents/MacOS/Tavrin", "half", 0755);
        throw std::runtime_error("disk full");
    };
    bool failRelaunch = false;
    std::vector<fs::path> relaunched_;
    std::vector<std::string> reports_;
};

TEST_F(Helper, SwapsWaitsAndRelaunchesLeavingOnlyTheNewBundle) {
    EXPECT_EQ(runHelper(), 0);
    EXPECT_EQ(sleeps_, 2);
    EXPECT_EQ(contentAt(installed()), "new");
    EXPECT_THAT(applicationFolder(), testing::ElementsAre("Tavrin.app"));
    EXPECT_THAT(relaunched_, testing::ElementsAre(installed()));
    EXPECT_TRUE(reports_.empty());
}

TEST_F(Helper, AProcessAlreadyGoneIsNotWaitedFor) {
    aliveChecks_ = 0;
    EXPECT_EQ(runHelper(), 0);
    EXPECT_EQ(sleeps_, 0);
}

TEST_F(Helper, OtherArgumentListsAreNoHelperCall) {
    const std::string target = installed().string();
    for (const auto &arguments :
         std::vector<std::vector<std::string>>{{"Tavrin", "--native-update-helper", target},
                                               {"Tavrin", "--native-update-helper", target, "1", "2"},
                                               {"Tavrin", "--native-update-helper", target, "0"},
                                               {"Tavrin", "--native-update-helper", target, "-5"},
                                               {"Tavrin", "--native-update-helper", target, "12a"},
                                               {"Tavrin", "--native-update-helper", target, "99999999999"},
                                               {"Tavrin", "--other", target, "4242"}})
        EXPECT_EQ(run(arguments), std::nullopt) << arguments.back();
    EXPECT_EQ(run({"Tavrin", "--native-update-helper", target, "+4242"}), 0);
}

struct RefusedCase {
    const char *name;
    std::function<void(Helper &)> arrange;
    const char *report;

    friend void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.name; }
};

class RefusedHelper : public Helper, public testing::WithParamInterface<RefusedCase> {};

const RefusedCase refusedCases[] = {
    {"TargetOfAnotherApplication",
     [](auto &t) {
         fs::remove_all(t.installed());
         Helper::makeBundle(t.installed(), "com.example.other", "old");
     },
     "check target"},
    {"MissingTarget", [](auto &t) { fs::remove_all(t.installed()); }, "check target"},
    {"IdenticalPaths", [](auto &t) { t.ownBundle_ = t.installed(); }, "check bundles"},
    {"DevelopmentBuildOutsideABundle", [](auto &t) { t.ownBundle_ = "/work/build/Sources/Tavrin/Tavrin"; },
     "check own bundle"},
    {"ProcessThatNeverEnds", [](auto &t) { t.aliveChecks_ = 1000; }, "wait"},
};

// Refused before any file is touched: both bundles stay as they were and nothing is opened.
TEST_P(RefusedHelper, ChangesNothing) {
    GetParam().arrange(*this);
    const bool hadTarget = fs::exists(installed());
    EXPECT_EQ(runHelper(), 1);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_THAT(reports_[0], HasSubstr(GetParam().report));
    EXPECT_EQ(fs::exists(installed()), hadTarget);
    EXPECT_EQ(contentAt(staged()), "new");
    EXPECT_TRUE(relaunched_.empty());
    EXPECT_EQ(moves_, 0);
}

INSTANTIATE_TEST_SUITE_P(Helper, RefusedHelper, testing::ValuesIn(refusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Helper, GivesUpAfterTwentySecondsOfWaiting) {
    aliveChecks_ = 1000;
    EXPECT_EQ(runHelper(), 1);
    EXPECT_EQ(sleeps_, 200);
}

TEST_F(Helper, ASwapFailingHalfWayRestoresTheOldBundle) {
    canExchange = false;
    failMove = 3; // the new bundle into place
    EXPECT_EQ(runHelper(), 1);
    EXPECT_EQ(contentAt(installed()), "old");
    EXPECT_THAT(applicationFolder(), testing::ElementsAre("Tavrin.app"));
    EXPECT_THAT(relaunched_, testing::ElementsAre(installed()));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_THAT(reports_[0], HasSubstr("move the new bundle into place: disk full"));
}

// The new bundle fails to take the name (leaving half of itself there, or nothing), and the old
// one cannot return: the new bundle still waiting beside takes the name whole, nothing stays hidden.
TEST_F(Helper, WhenTheOldBundleCannotReturnAnApplicationStaysInPlace) {
    for (const bool leavesHalf : {true, false}) {
        SCOPED_TRACE(leavesHalf ? "half moved" : "not moved");
        fs::remove_all(folder_.path());
        makeBundle(installed(), identifier, "old");
        makeBundle(staged(), identifier, "new");
        canExchange = false;
        moves_ = 0;
        failMove = 3;
        reports_.clear();
        relaunched_.clear();
        failingMove = [this, leavesHalf](const fs::path &from, const fs::path &to) {
            // The backup's move back, after a half-moved bundle was set aside, fails without a trace.
            if (from.filename().string().find(".previous-") != std::string::npos)
                throw std::runtime_error("read-only");
            if (leavesHalf)
                writeFile(to / "Contents/MacOS/Tavrin", "half", 0755);
            failMove = moves_ + (leavesHalf ? 2 : 1);
            throw std::runtime_error("disk full");
        };
        EXPECT_EQ(runHelper(), 1);
        EXPECT_EQ(identifierOf(installed()), identifier);
        EXPECT_EQ(contentAt(installed()), "new");
        EXPECT_THAT(applicationFolder(), testing::ElementsAre("Tavrin.app"));
        EXPECT_THAT(relaunched_, testing::ElementsAre(installed()));
        ASSERT_EQ(reports_.size(), 1u);
        EXPECT_THAT(reports_[0], HasSubstr("restoring the old bundle failed too: read-only"));
    }
}

// The last resort: the new bundle took the name whole but the move still failed, and then neither
// the backup nor the new bundle beside it can return. What stood at the name goes back there, so
// an application is left to start, and no hidden copy stays beside it.
TEST_F(Helper, WhenNeitherBundleCanReturnWhatStoodAtTheNameIsPutBack) {
    canExchange = false;
    // Move 3 (the new bundle into place) brings it whole and still fails; 4 sets it aside; 5 and 6
    // (the backup's and the new bundle's return) fail; 7 puts what was set aside back.
    failMove = 3;
    failingMove = [this](const fs::path &from, const fs::path &to) {
        if (moves_ == 3)
            fs::copy(from, to, fs::copy_options::recursive);
        failMove = moves_ == 3 ? 5 : 6;
        throw std::runtime_error("read-only");
    };
    EXPECT_EQ(runHelper(), 1);
    EXPECT_EQ(identifierOf(installed()), identifier);
    EXPECT_EQ(contentAt(installed()), "new");
    EXPECT_THAT(applicationFolder(), testing::ElementsAre("Tavrin.app"));
    EXPECT_THAT(relaunched_, testing::ElementsAre(installed()));
}

TEST_F(Helper, ARelaunchThatCannotStartKeepsTheNewBundle) {
    failRelaunch = true;
    EXPECT_EQ(runHelper(), 1);
    EXPECT_EQ(contentAt(installed()), "new");
    EXPECT_THAT(applicationFolder(), testing::ElementsAre("Tavrin.app"));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_THAT(reports_[0], HasSubstr("relaunch: open failed"));
}

// A helper killed at any point of the swap, with and without an exchange of names: the name always
// leads to a whole application that can be started (without an exchange, once the keeper has seen
// the helper go), and that start of the helper, or of the program, leaves it, old or new, and
// nothing hidden.
TEST_F(Helper, AHelperKilledMidSwapLeavesAWholeApplicationForTheNextStart) {
    for (const bool exchange : {true, false})
        for (int killed = 0; killed < (exchange ? 4 : 8); ++killed)
            for (const bool nextIsHelper : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "exchange " << exchange << ", killed at step " << killed
                             << (nextIsHelper ? ", then the helper" : ", then the program"));
                fs::remove_all(folder_.path());
                makeBundle(installed(), identifier, "old");
                makeBundle(staged(), identifier, "new");
                canExchange = exchange;
                killAfterSteps = killed;
                aliveChecks_ = 0;
                const pid_t child = ::fork();
                if (child == 0) {
                    runHelper();
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                EXPECT_TRUE(TestSupport::waitFor([&] { return identifierOf(installed()) == identifier; }));
                killAfterSteps.reset();
                if (nextIsHelper)
                    runHelper();
                else
                    NativeUpdateHelper::recoverInterruptedReplacement(installed());
                EXPECT_THAT(contentAt(installed()), testing::AnyOf("old", "new"));
                EXPECT_EQ(identifierOf(installed()), identifier);
                EXPECT_THAT(applicationFolder(), testing::ElementsAre("Tavrin.app"));
            }
}

} // namespace
} // namespace Ruskell

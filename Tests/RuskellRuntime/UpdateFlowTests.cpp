#include "Ruskell/NativeUpdateConfiguration.h"
#include "Ruskell/Runtime/NativeUpdateHelper.h"
#include "Ruskell/Runtime/NativeUpdateInstaller.h"
#include "Sha256.h"
#include "SimDesktop/UpdateTools/TestKeys.h"
#include "Support/ReleaseServerStandIn.h"
#include "Support/SimDesktopSession.h"
#include "Support/ToolRun.h"
#include "Support/UpdateMenu.h"
#include "Support/WaitFor.h"
#include "SystemValues/PropertyList.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

namespace Ruskell {
namespace {

namespace fs = std::filesystem;
namespace TestKeys = SimDesktop::UpdateTools::TestKeys;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// The whole manual update in a private session, as a person lives it: the real Tavrin.app 1.0
// (build 40) runs from the session's Applications, the release server offers 2.0 (build 41) as
// an archive signed by the configured team, the user asks for a check in the main menu and
// accepts both prompts, the program quits, its helper swaps the bundles and 2.0 runs in its place.
class UpdateFlow : public TestSupport::SimDesktopSession {
protected:
    const std::string site = "tavrin.orvane.com";
    const std::string downloads = "downloads.orvane.com";
    const NativeUpdateConfiguration configuration = NativeUpdateConfiguration::standard();

    fs::path installed() const { return root() / "Applications/Tavrin.app"; }

    // The session's files of a bundle are links to the build's: a new Info.plist, never a write
    // through the link.
    static void declareVersion(const fs::path &bundle, const std::string &version, const std::string &build) {
        const fs::path plist = bundle / "Contents/Info.plist";
        auto info = SystemValues::PlistValue::parse(TestSupport::readFile(plist));
        auto dictionary = *info.get<SystemValues::PlistValue::Dictionary>();
        dictionary["CFBundleShortVersionString"] = version;
        dictionary["CFBundleVersion"] = build;
        fs::remove(plist);
        TestSupport::writeFile(plist, SystemValues::PlistValue(dictionary).toXml());
    }

    // Version 2.0 of the program itself, signed by the configured team and notarised, as
    // `ditto -c` archives it.
    fs::path newArchive() const {
        const fs::path vendor = keys_ / "vendor";
        TestKeys::createAuthority(vendor);
        TestKeys::createDeveloper(vendor, {configuration.teamIdentifier});
        TestKeys::installAnchors(vendor, root());
        const fs::path bundle = keys_ / "new/Tavrin.app";
        fs::create_directories(bundle.parent_path());
        fs::copy(installed(), bundle, fs::copy_options::recursive);
        declareVersion(bundle, "2.0", "41");
        const auto signing = TestSupport::runTool(
            SIMDESK_CODESIGN,
            {"--sign", (vendor / ("developer-" + configuration.teamIdentifier + ".pem")).string(), "--deep",
             bundle.string()},
            {{"SIMDESK_ROOT", root().string()}});
        EXPECT_EQ(signing.status, 0) << signing.err;
        TestKeys::notarize(vendor, bundle);
        const fs::path archive = keys_ / "Tavrin-2.0.zip";
        const auto zip = TestSupport::runTool(
            SIMDESK_DITTO, {"-c", "-k", "--keepParent", bundle.string(), archive.string()});
        EXPECT_EQ(zip.status, 0) << zip.err;
        return archive;
    }

    void serve(const fs::path &archive) {
        server_.installInto(root());
        server_.put(downloads, "/Tavrin-2.0.zip", TestSupport::readFile(archive));
        offer(sha256Hex(TestSupport::readFile(archive)),
              "# What's new\n\n- **Faster** <script>alert(1)</script>");
    }
    void offer(const std::string &digest, const std::string &notes) {
        server_.put(site, "/downloads/latest.json",
                    Json{{"schemaVersion", 1},
                         {"product", "tavrin"},
                         {"version", "2.0"},
                         {"build", 41},
                         {"downloadURL", "https://" + downloads + "/Tavrin-2.0.zip"},
                         {"sha256", digest},
                         {"releaseNotes", notes}}
                        .dump());
    }

    bool isInstalled(const Platform::ApplicationRef &app) {
        const auto path = app->bundlePath();
        return path && fs::path(observer()->systemPaths().resolve(*path)) == installed();
    }
    // The version of the program running from /Applications/Tavrin.app, other than `except`.
    std::optional<std::string> installedVersionRunning(pid_t except) {
        for (const auto &app : observer()->workspace().runningApplications(configuration.bundleIdentifier))
            if (app->processIdentifier() != except && isInstalled(app))
                if (const auto bundle = observer()->bundles().open(installed().string()))
                    return bundle->infoString("CFBundleShortVersionString");
        return std::nullopt;
    }
    // A helper replacing this test's Tavrin.app.
    bool helperRunning() const {
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::string arguments;
            try {
                arguments = TestSupport::readFile(entry.path() / "cmdline");
            } catch (const std::exception &) {
                continue; // not a process, or gone meanwhile
            }
            const std::string call =
                std::string(NativeUpdateHelper::argument) + '\0' + installed().string() + '\0';
            if (arguments.find(call) != std::string::npos)
                return true;
        }
        return false;
    }
    Platform::Simulated::DesktopClient *observer() {
        if (!observer_)
            observer_ = connectDesktop("com.example.observer");
        return observer_.get();
    }

    TestSupport::ReleaseServerStandIn server_{{site, downloads}};
    TestSupport::TemporaryFolder keys_;
    std::unique_ptr<Platform::Simulated::DesktopClient> observer_;
};

TEST_F(UpdateFlow, AManualUpdateReplacesTheRunningVersion) {
    declareVersion(installed(), "1.0", "40");
    serve(newArchive());
    control({"panel", "answer", "alert", "0"}); // download
    control({"panel", "answer", "alert", "0"}); // restart

    // Every application the desktop saw start: the helper, which shows nothing, is none of them.
    std::vector<std::string> launchedElsewhere;
    const auto launches = observer()->workspace().observe(
        Platform::WorkspaceNotification::didLaunchApplication, [&](const Platform::ApplicationRef &app) {
            if (app && !isInstalled(app))
                launchedElsewhere.push_back(app->bundlePath().value_or(app->localizedName().value_or("?")));
        });

    auto &old = start(installed() / "Contents/MacOS/Tavrin");
    ASSERT_TRUE(TestSupport::waitForTheMainMenu(session()));
    ASSERT_TRUE(TestSupport::checkForUpdatesFromTheMainMenu(session(), old.pid()));
    const auto ended = old.wait(60s);
    ASSERT_TRUE(ended.has_value()) << old.standardError() << control({"panel", "log"}).dump()
                                   << testing::PrintToString(server_.requests());
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return installedVersionRunning(old.pid()) == "2.0" && !helperRunning(); }, 30s))
        << old.standardError() << control({"log", "tail"}).dump();
    EXPECT_THAT(launchedElsewhere, testing::IsEmpty());

    const auto log = control({"panel", "log"});
    ASSERT_GE(log.size(), 2u) << log.dump();
    EXPECT_EQ(log[0]["options"]["message"], "Tavrin 2.0 可更新");
    EXPECT_EQ(log[0]["options"]["accessoryText"], "What's new\n• Faster ");
    EXPECT_EQ(log[1]["options"]["message"], "Tavrin 2.0 已准备好");
    std::vector<std::string> applications;
    for (const auto &entry : fs::directory_iterator(root() / "Applications"))
        if (entry.path().filename().string().find("Tavrin.app") != std::string::npos) // a backup too
            applications.push_back(entry.path().filename().string());
    EXPECT_THAT(applications, testing::ElementsAre("Tavrin.app"));
    EXPECT_EQ(server_.gets(downloads, "/Tavrin-2.0.zip"), 1);
    // The helper took the staging folder over from the old program and went with it.
    for (const auto &entry : fs::directory_iterator(observer()->paths().temporary()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("tavrin-update-")) << entry.path();
}

// Whatever the release notes (too large for an alert, nested beyond reading), a prompt answered
// "稍后" (or one that could not be shown) never fetches the archive, and the program stays usable.
TEST_F(UpdateFlow, LaterNeverFetchesTheArchiveWhateverTheNotes) {
    declareVersion(installed(), "1.0", "40");
    server_.installInto(root());
    server_.put(downloads, "/Tavrin-2.0.zip", "never fetched");
    const auto repeated = [](const std::string &unit, int times, const std::string &end) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += unit;
        return text + end;
    };
    const std::vector<std::string> hostileNotes{repeated("*a ", 100'000, ""),
                                                repeated("[a](https://tavrin.orvane.com/) ", 20'000, ""),
                                                repeated(">", 200'000, " x"), repeated("* ", 100'000, "y")};
    auto &program = start(installed() / "Contents/MacOS/Tavrin");
    ASSERT_TRUE(TestSupport::waitForTheMainMenu(session()));
    for (std::size_t i = 0; i < hostileNotes.size(); ++i) {
        SCOPED_TRACE(hostileNotes[i].substr(0, 20));
        offer(std::string(64, 'a'), hostileNotes[i]);
        control({"panel", "answer", "alert", "1"}); // later
        ASSERT_TRUE(TestSupport::checkForUpdatesFromTheMainMenu(session(), program.pid()));
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                return control({"panel", "log"}).size() == i + 1;
            },
            60s))
            << program.standardError();
        const auto prompt = control({"panel", "log"})[i];
        EXPECT_EQ(prompt["options"]["message"], "Tavrin 2.0 可更新");
        EXPECT_EQ(prompt["answer"], Json({{"button", 1}}));
        EXPECT_LE(prompt["options"].value("accessoryText", std::string()).size(), 20'000u);
    }
    TestSupport::waitFor([] { return false; }, 1s); // a download would have begun by now
    EXPECT_EQ(server_.gets(downloads, "/Tavrin-2.0.zip"), 0);
}

// Notes whose styled form would take 13 MB (one long address named by every link) still give an
// offer the user sees: the alert comes, its notes cut and saying so.
TEST_F(UpdateFlow, AnOfferWhoseNotesRenderHugeIsShownCut) {
    declareVersion(installed(), "1.0", "40");
    server_.installInto(root());
    std::string notes = "[r]: https://tavrin.orvane.com/?" + std::string(3000, '&') + "\n\n";
    for (int i = 0; i < 900; ++i)
        notes += "[x][r] ";
    offer(std::string(64, 'a'), notes);
    control({"panel", "answer", "alert", "1"}); // later
    auto &program = start(installed() / "Contents/MacOS/Tavrin");
    ASSERT_TRUE(TestSupport::waitForTheMainMenu(session()));
    ASSERT_TRUE(TestSupport::checkForUpdatesFromTheMainMenu(session(), program.pid()));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            return !control({"panel", "log"}).empty();
        },
        60s))
        << program.standardError();
    const auto options = control({"panel", "log"})[0]["options"];
    EXPECT_EQ(options["message"], "Tavrin 2.0 可更新");
    EXPECT_THAT(options.value("accessoryRichText", std::string()),
                testing::EndsWith("更新说明过长，仅显示开头部分。</span>"));
}

// The program's own command line checks an archive without starting the application: one line
// and status 0 for the good one, 1 for one whose digest is not the archive's.
TEST_F(UpdateFlow, TheProgramVerifiesAnArchiveBeforeItStarts) {
    const auto archive = newArchive();
    const auto digest = sha256Hex(TestSupport::readFile(archive));
    struct Case {
        std::string digest;
        int status;
        std::string line;
    };
    for (const auto &c :
         {Case{digest, 0,
               "UPDATE VERIFY PASS: checksum, app identity, Developer ID signature and notarization"},
          Case{std::string(64, '0'), 1, "UPDATE VERIFY FAILED: 更新包已损坏，请重新下载。"}}) {
        auto &program = start(installed() / "Contents/MacOS/Tavrin",
                              {"--verify-update-archive", archive.string(), "2.0", "41", c.digest});
        const auto status = program.wait(TestSupport::programTimeout);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.status);
        const auto said = c.status == 0 ? program.readLine(1s).value_or("") : program.standardError();
        EXPECT_THAT(said, testing::HasSubstr(c.line));
    }
    EXPECT_TRUE(observer()->workspace().runningApplications(configuration.bundleIdentifier).empty());
}

} // namespace
} // namespace Ruskell

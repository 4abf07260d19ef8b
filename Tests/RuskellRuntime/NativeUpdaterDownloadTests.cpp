#include "UpdaterFixture.h"

#include "Base/Uuid.h"
#include "Sha256.h"
#include "Support/TemporaryFolder.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

#include <unistd.h>

namespace Ruskell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = NativeUpdateState::Kind;
using testing::ElementsAre;

// The download, preparation and hand-over of an offered build over the fake desktop: the archive
// comes from the release server's stand-in, and `ditto` stands for an extraction that leaves the
// new bundle (2.0, build 41) in the staging folder, which the other tools then accept.
class Download : public UpdaterFixture {
public:
    static inline const std::string archivePath = "/Tavrin-2.0.zip";

    Download() {
        desktop_.tools().script("/usr/bin/ditto", [this](const std::vector<std::string> &arguments) {
            const fs::path staged = fs::path(arguments.back()) / "Tavrin.app";
            fs::create_directories(staged);
            desktop_.bundles().add(staged.string(), {{"CFBundleIdentifier", configuration().bundleIdentifier},
                                                     {"CFBundleShortVersionString", std::string("2.0")},
                                                     {"CFBundleVersion", std::string("41")},
                                                     {"CFBundleExecutable", std::string("Tavrin")}});
            desktop_.bundles().addFile((staged / "Contents/MacOS/Tavrin").string(), true);
            return Platform::ToolResult{};
        });
        updater_.terminate = [this] { ++terminations_; };
        connect();
    }

    // Serves the archive and a manifest carrying its digest (or another one).
    void serveUpdate(const std::string &archive, std::optional<std::string> digest = std::nullopt) {
        server_.put(downloads, archivePath, archive);
        serveManifest(with("sha256", digest.value_or(sha256Hex(archive))));
    }
    // A manual check, its prompts answered as scripted (accepted when not), to the end of the
    // download and its preparation.
    void downloadOffered() {
        check(true);
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return updater_.state().kind == Kind::ready || updater_.state().kind == Kind::failed; },
            20s));
    }
    std::vector<std::string> detachedStarts() {
        std::vector<std::string> starts;
        for (const auto &run : desktop_.tools().runs())
            if (run.detached)
                starts.push_back(run.executable);
        return starts;
    }
    std::vector<fs::path> stagingFolders() {
        std::vector<fs::path> folders;
        for (const auto &entry : fs::directory_iterator(desktop_.paths().temporary()))
            if (entry.path().filename().string().starts_with("tavrin-update-"))
                folders.push_back(entry.path());
        return folders;
    }
    std::vector<fs::path> archivesLeft() {
        std::vector<fs::path> archives;
        for (const auto &entry : fs::recursive_directory_iterator(desktop_.paths().temporary()))
            if (entry.path().filename() == "update.zip")
                archives.push_back(entry.path());
        return archives;
    }

    std::vector<std::int64_t> progress_;
    int terminations_ = 0;

private:
    void connect() {
        QObject::connect(&updater_, &NativeUpdater::downloadProgress,
                         [this](qint64 received, qint64) { progress_.push_back(received); });
    }
};

// The archive streams in with progress, is verified and staged, and the ready prompt offers the
// restart; "稍后" keeps the staged build for the settings page's button.
TEST_F(Download, AnAcceptedOfferIsDownloadedWithProgressAndStaged) {
    const std::string archive(3 * 1024 * 1024, 'z');
    serveUpdate(archive);
    desktop_.alerts().answer(0); // download
    desktop_.alerts().answer(1); // later
    downloadOffered();
    EXPECT_EQ(updater_.state(), (NativeUpdateState{Kind::ready, "2.0"}));
    ASSERT_FALSE(progress_.empty());
    EXPECT_TRUE(std::ranges::is_sorted(progress_));
    EXPECT_EQ(progress_.back(), std::int64_t(archive.size()));
    ASSERT_TRUE(updater_.stagedApplication());
    EXPECT_EQ(TestSupport::readFile(updater_.stagedApplication()->parent_path() / "update.zip"), archive);
    EXPECT_THAT(alertMessages(), ElementsAre("Tavrin 2.0 可更新", "Tavrin 2.0 已准备好"));
    EXPECT_EQ(desktop_.alerts().requests().back().buttons, (std::vector<std::string>{"重启并更新", "稍后"}));
    EXPECT_TRUE(detachedStarts().empty());
    EXPECT_EQ(terminations_, 0);
}

// Each failure of the download or of the preparation ends in the failed state with its reason,
// shown as a warning; nothing is staged, and the next press of the page's button checks again.
struct FailureCase {
    const char *name;
    std::function<void(Download &)> arrange;
    std::string message;
};

class DownloadFailures : public Download, public testing::WithParamInterface<FailureCase> {};

Platform::ToolResult refusal(int status) {
    Platform::ToolResult result;
    result.exitStatus = status;
    return result;
}

const FailureCase failureCases[] = {
    {"ServerFailure", [](Download &d) { d.serveManifest(UpdaterFixture::manifest()); },
     "下载更新失败：更新服务器的回应无效（HTTP 404）。"},
    {"OtherDigest", [](Download &d) { d.serveUpdate("archive", std::string(64, 'b')); },
     "下载更新失败：更新包已损坏，请重新下载。"},
    {"SignatureRefused",
     [](Download &d) {
         d.serveUpdate("archive");
         d.desktop_.tools().script("/usr/bin/codesign", refusal(1));
     },
     "下载更新失败：更新包未通过开发者签名或公证校验。"},
    {"AssessmentRefused",
     [](Download &d) {
         d.serveUpdate("archive");
         d.desktop_.tools().script("/usr/sbin/spctl", refusal(3));
     },
     "下载更新失败：更新包未通过开发者签名或公证校验。"},
};

TEST_P(DownloadFailures, AreShownAndStageNothing) {
    GetParam().arrange(*this);
    downloadOffered();
    EXPECT_EQ(updater_.state(), (NativeUpdateState{Kind::failed, GetParam().message}));
    EXPECT_THAT(alertMessages(), ElementsAre("Tavrin 2.0 可更新", GetParam().message));
    EXPECT_EQ(desktop_.alerts().requests().back().style, Platform::AlertStyle::warning);
    EXPECT_FALSE(updater_.stagedApplication());
    EXPECT_TRUE(TestSupport::waitFor([&] { return stagingFolders().empty(); }));
    const int checks = manifestRequests();
    updater_.performPrimaryAction();
    EXPECT_EQ(updater_.state().kind, Kind::checking);
    EXPECT_TRUE(TestSupport::waitFor([&] { return manifestRequests() == checks + 1; }));
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadFailures, testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Offers declined, archives refused and builds staged, twenty times over: at most the staged build's
// folder is there while the program runs, and none once it has quit.
TEST_F(Download, TwentyChecksLeaveNoStagingFolderBehind) {
    auto updater = std::make_unique<NativeUpdater>(configuration(), desktop_, defaults_, schedule_);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        Kind outcome = Kind::failed;
        desktop_.tools().script("/usr/bin/codesign", Platform::ToolResult{});
        switch (i % 4) {
        case 0:
            serveUpdate("archive");
            desktop_.alerts().answer(1); // later
            outcome = Kind::available;
            break;
        case 1:
            serveUpdate("archive", std::string(64, 'b'));
            break;
        case 2:
            serveUpdate("archive");
            desktop_.tools().script("/usr/bin/codesign", refusal(1));
            break;
        default:
            serveUpdate("archive");
            desktop_.alerts().answer(0); // download
            desktop_.alerts().answer(1); // later
            outcome = Kind::ready;
        }
        updater->checkForUpdates(true);
        ASSERT_TRUE(TestSupport::waitFor([&] { return updater->state().kind == outcome; }, 20s));
        EXPECT_TRUE(TestSupport::waitFor([&] { return stagingFolders().size() <= 1; }));
    }
    updater.reset();
    EXPECT_TRUE(TestSupport::waitFor([&] { return stagingFolders().empty(); }));
}

// A start removes what a killed run left in the temporary folder, and nothing that is in use.
TEST_F(Download, AStartRemovesOnlyStagingFoldersNobodyHolds) {
    const fs::path temporary = desktop_.paths().temporary();
    const fs::path killed = temporary / ("tavrin-update-" + Base::Uuid::random().string());
    TestSupport::writeFile(killed / "Tavrin.app/Contents/MacOS/Tavrin", "left by a killed run");
    const auto held = NativeUpdateStagingFolder::create(temporary, configuration());
    TestSupport::writeFile(temporary / "tavrin-update-notes.txt", "not a staging folder");
    updater_.cleanUpEarlierRuns().waitForFinished();
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::is_directory(held.path()));
    EXPECT_TRUE(fs::exists(temporary / "tavrin-update-notes.txt"));
}

// A program that quits while the archive streams in ends the transfer: no partial archive stays
// behind, nothing is prepared, nothing more is shown, and nothing outlives the updater.
TEST_F(Download, QuittingMidDownloadLeavesNoArchive) {
    serveUpdate(std::string(48 * 1024 * 1024, 'z'));
    auto updater = std::make_unique<NativeUpdater>(configuration(), desktop_, defaults_, schedule_);
    bool partial = false;
    QObject::connect(updater.get(), &NativeUpdater::downloadProgress, [&](qint64 received, qint64 total) {
        if (received > 0 && received < total && !partial) {
            partial = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { updater.reset(); }, Qt::QueuedConnection);
        }
    });
    desktop_.alerts().answer(0);
    updater->checkForUpdates(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !updater; }, 20s));
    TestSupport::waitFor([] { return false; }, 300ms); // whatever was still queued
    EXPECT_TRUE(archivesLeft().empty());
    EXPECT_TRUE(desktop_.tools().runs().empty());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Tavrin 2.0 可更新"});
}

// "重启并更新" starts the staged build's executable as the helper for the running bundle and this
// process, then leaves through the termination path; a helper that cannot start keeps the staged
// build, says why and leaves the program running.
TEST_F(Download, RestartStartsTheHelperAndQuits) {
    serveUpdate("archive");
    desktop_.alerts().answer(0); // download
    desktop_.alerts().answer(0); // restart
    downloadOffered();
    ASSERT_TRUE(TestSupport::waitFor([&] { return terminations_ == 1; }));
    EXPECT_TRUE(updater_.isRestarting());
    const auto starts = desktop_.tools().runs();
    ASSERT_EQ(starts.size(), 3u + 1u) << "ditto, codesign, spctl, then the helper";
    EXPECT_EQ(starts.back().executable, (*updater_.stagedApplication() / "Contents/MacOS/Tavrin").string());
    EXPECT_THAT(starts.back().arguments,
                ElementsAre("--native-update-helper",
                            desktop_.systemPaths().resolve("/Applications/Tavrin.app"),
                            std::to_string(::getpid())));
    updater_.performPrimaryAction();
    EXPECT_EQ(detachedStarts().size(), 1u) << "nothing more while restarting";
}

TEST_F(Download, ARestartThatCannotStartKeepsTheStagedBuild) {
    struct Case {
        const char *name;
        std::function<void(Download &)> arrange;
        std::string reason;
    };
    for (const auto &c : std::vector<Case>{
             {"helper cannot start", [](Download &d) { d.desktop_.tools().detachedStartsFail = true; },
              "无法启动更新助手："},
             {"development build", [](Download &d) { d.desktop_.bundles().setMain("/build/tavrin"); },
              "当前程序不在应用程序包中运行。"}}) {
        SCOPED_TRACE(c.name);
        serveUpdate("archive");
        desktop_.alerts().answer(0); // download
        desktop_.alerts().answer(1); // later
        downloadOffered();
        c.arrange(*this);
        int failedPreparations = 0;
        updater_.restartPreparationDidFail = [&] { ++failedPreparations; };
        updater_.performPrimaryAction(); // the page's "重启并更新"
        ASSERT_TRUE(TestSupport::waitFor([&] { return updater_.state().kind == Kind::failed; }));
        EXPECT_THAT(updater_.state().text, testing::StartsWith("无法启动更新：" + c.reason));
        EXPECT_EQ(alertMessages().back(), updater_.state().text);
        EXPECT_FALSE(updater_.isRestarting());
        EXPECT_TRUE(updater_.stagedApplication());
        EXPECT_EQ(failedPreparations, 1);
        EXPECT_EQ(terminations_, 0);
        desktop_.tools().detachedStartsFail = false;
        desktop_.bundles().setMain("/Applications/Tavrin.app");
    }
}

} // namespace
} // namespace Ruskell

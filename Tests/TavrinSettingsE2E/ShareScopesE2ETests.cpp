#include "PanelSession.h"

#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ShareScopesE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::FuseShare;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long long milliseconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// "<folder>/<name>.app": an application bundle with its identifier, executable and icon.
void writeBundle(const fs::path &folder, const std::string &name, const std::string &identifier) {
    const fs::path contents = folder / (name + ".app") / "Contents";
    fs::create_directories(contents / "MacOS");
    fs::create_directories(contents / "Resources");
    TestSupport::writeFile(contents / "Info.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>CFBundleIdentifier</key><string>" +
                               identifier +
                               "</string><key>CFBundleExecutable</key><string>App</string>"
                               "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n");
    TestSupport::writeFile(contents / "MacOS" / "App", "#!/bin/sh\n");
    fs::permissions(contents / "MacOS" / "App", fs::perms::owner_all);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::darkCyan);
    icon.save(QString::fromStdString((contents / "Resources" / "AppIcon.png").string()), "PNG");
}

// A page of the settings window and the control that adds an application there.
struct Page {
    std::string module;
    std::string add;
    std::string section; // of the saved document
};
const Page keyboardPage{"keyboard", "scopes.add", "keyboard"};
const Page trackpadPage{"trackpad", "trackpad.addScope", "trackpad"};

// An application added from a share that answers late or never, as a person adds one: the
// page's "添加应用" › "选择其他应用…" and the bundle chosen in the panel. The bundle is read, and its
// icon drawn, while the keyboard tap's main thread answers as it does for the same bundle in an
// everyday folder, and the desktop answers every other client.
struct ShareAdd {
    const Page *page;
    std::string share;
    FuseShare::Delays delays;
    std::string name() const {
        return (page == &keyboardPage ? "Keyboard" : "Trackpad") + std::string("PageFrom") + share;
    }
};
void PrintTo(const ShareAdd &add, std::ostream *out) {
    *out << add.name();
}

class ShareScopes : public PanelSession, public ::testing::WithParamInterface<ShareAdd> {
protected:
    // How long each add is watched at least.
    static constexpr Clock::duration watched = 5s;

    void TearDown() override {
        // The share goes first: nothing of the program waits on it any more.
        share_.reset();
        PanelSession::TearDown();
    }

    // The longest the main thread took to answer a read, and the longest `simdesk apps` took, while
    // the bundle at `path` (a session path) was added and until `done` held and `least` passed.
    struct Watch {
        Clock::duration mainThread{};
        Clock::duration apps{};
        bool done = false;
        Clock::duration took{};
    };
    Watch add(const std::string &path, const std::function<bool()> &done, Clock::duration least = watched) {
        control({"panel", "answer", "open", path});
        click(GetParam().page->add);
        EXPECT_TRUE(controls().waitFor("scopes.add.other", programTimeout));
        Watch watch;
        std::atomic<bool> over = false;
        std::thread reader([&] { watch.mainThread = longestRead([&] { return over.load(); }); });
        const auto began = Clock::now();
        EXPECT_EQ(controls().press("scopes.add.other"), 0);
        do {
            const auto asked = Clock::now();
            EXPECT_FALSE(control({"apps"}).empty());
            watch.apps = std::max(watch.apps, Clock::now() - asked);
            watch.done = watch.done || done();
        } while ((!watch.done || Clock::now() - began < least) && Clock::now() - began < 3 * programTimeout);
        watch.took = Clock::now() - began;
        over = true;
        reader.join();
        return watch;
    }
    bool saved(const std::string &identifier) {
        for (const auto &app :
             document().value(GetParam().page->section, Json::object()).value("apps", Json()))
            if (app.value("id", "") == identifier)
                return true;
        return false;
    }
    bool running() {
        for (const auto &app : control({"apps"}))
            if (app.value("pid", 0) == program)
                return true;
        return false;
    }

    std::unique_ptr<TestSupport::TemporaryFolder> backing_ = std::make_unique<TestSupport::TemporaryFolder>();
    std::unique_ptr<FuseShare> share_;
};

TEST_P(ShareScopes, TheBundleIsReadWhileTheMainThreadAndTheDesktopAnswer) {
    FUSE_SHARE_OR_SKIP();
    const auto &param = GetParam();
    writeBundle(home() / "Plain", "Plain", "com.example.plain");
    writeBundle(home() / "Plain", "Other", "com.example.other");
    writeBundle(backing_->path(), "Shared", "com.example.shared");
    share_ = std::make_unique<FuseShare>(home() / "share", backing_->path(), param.delays);
    startWithTheArrowRule();
    ASSERT_TRUE(openPage(param.page->module, param.page->add));
    const std::string inSession = "/" + home().lexically_relative(root()).string();

    Watch floor = add(inSession + "/Plain/Plain.app", [&] { return saved("com.example.plain"); });
    ASSERT_TRUE(floor.done) << document().dump();
    const bool dead = param.delays.read == FuseShare::never;
    const Watch onShare = add(inSession + "/share/Shared.app", [&] {
        return dead ? says("正在读取“Shared”…") : saved("com.example.shared") && !says("正在读取“Shared”…");
    });
    EXPECT_TRUE(onShare.done) << (dead ? "the page says what it waits for" : "the scope is saved");
    // The floor read again as long as the share's add was (up to half a minute, past which the
    // longest of more reads hardly grows), so both are the longest of as many reads.
    const Watch again = add(
        inSession + "/Plain/Other.app", [&] { return saved("com.example.other"); },
        std::min<Clock::duration>(onShare.took, 30s));
    EXPECT_TRUE(again.done);
    floor.mainThread = std::max(floor.mainThread, again.mainThread);
    floor.apps = std::max(floor.apps, again.apps);
    RecordProperty("floor.ms", int(milliseconds(floor.mainThread)));
    RecordProperty("share.ms", int(milliseconds(onShare.mainThread)));
    RecordProperty("apps.floor.ms", int(milliseconds(floor.apps)));
    RecordProperty("apps.share.ms", int(milliseconds(onShare.apps)));
    EXPECT_LE(onShare.mainThread, floor.mainThread * 3 / 2 + 250ms)
        << milliseconds(onShare.mainThread) << " ms against " << milliseconds(floor.mainThread)
        << " ms for the same bundle in an everyday folder";
    EXPECT_LE(onShare.apps, floor.apps * 3 / 2 + 250ms)
        << "simdesk apps: " << milliseconds(onShare.apps) << " ms against " << milliseconds(floor.apps)
        << " ms";
    expectTheKeyRemapped("after the share's add");
    EXPECT_FALSE(tapWasDisabled());

    const auto asked = Clock::now();
    control({"quit", std::to_string(program)});
    EXPECT_TRUE(waitFor([&] { return !running(); }, programTimeout));
    const auto took = Clock::now() - asked;
    RecordProperty("quit.ms", int(milliseconds(took)));
    EXPECT_LT(took, 1s) << "the desktop listed the program for " << milliseconds(took) << " ms";
}

INSTANTIATE_TEST_SUITE_P(ShareScopes, ShareScopes,
                         ::testing::Values(ShareAdd{&keyboardPage, "ASlowShare", {.lookup = 1500ms}},
                                           ShareAdd{&keyboardPage, "ASlowerShare", {.lookup = 4s}},
                                           ShareAdd{&keyboardPage, "ADeadShare", {.read = FuseShare::never}},
                                           ShareAdd{&trackpadPage, "ASlowShare", {.lookup = 1500ms}},
                                           ShareAdd{&trackpadPage, "ASlowerShare", {.lookup = 4s}},
                                           ShareAdd{&trackpadPage, "ADeadShare", {.read = FuseShare::never}}),
                         [](const auto &info) { return info.param.name(); });

} // namespace

} // namespace ShareScopesE2ETests

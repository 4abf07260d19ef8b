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
#include <utility>
#include <vector>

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
std::string nameOf(const Page *page) {
    return page == &keyboardPage ? "KeyboardPage" : "TrackpadPage";
}
void PrintTo(const Page *page, std::ostream *out) {
    *out << nameOf(page);
}

// An application added from shares that answer late or never, as a person adds one: the page's
// "添加应用" › "选择其他应用…" and the bundle chosen in the panel. Each bundle is read, and its icon
// drawn, while the keyboard tap's main thread answers as it does for a bundle in an everyday folder,
// and the desktop answers every other client. One program per page meets every share in turn, the
// dead one last, so the quit comes while a worker is held.
struct Share {
    std::string name; // also the bundle's
    FuseShare::Delays delays;
};
const Share shares[] = {
    {"Slow", {.lookup = 1500ms}}, {"Slower", {.lookup = 4s}}, {"Dead", {.read = FuseShare::never}}};

class ShareScopes : public PanelSession, public ::testing::WithParamInterface<const Page *> {
protected:
    // How long each add is watched at least.
    static constexpr Clock::duration watched = 5s;

    void TearDown() override {
        // The shares go first: nothing of the program waits on them any more.
        mounted_.clear();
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
        click(GetParam()->add);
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
        for (const auto &app : document().value(GetParam()->section, Json::object()).value("apps", Json()))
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
    // The share is the bundle itself, as a person's bundle sits at the top of a share: every path
    // into it costs one lookup fewer than one a folder deeper, and so the slow adds a third less time.
    void mount(const Share &share) {
        auto backing = std::make_unique<TestSupport::TemporaryFolder>();
        writeBundle(backing->path(), share.name, "com.example." + share.name);
        const std::string bundle = share.name + ".app";
        auto mounted = std::make_unique<FuseShare>(home() / bundle, backing->path() / bundle, share.delays);
        mounted_.push_back({std::move(mounted), std::move(backing)});
    }

    // Each share before the folder it mirrors.
    std::vector<std::pair<std::unique_ptr<FuseShare>, std::unique_ptr<TestSupport::TemporaryFolder>>>
        mounted_;
};

TEST_P(ShareScopes, TheBundleIsReadWhileTheMainThreadAndTheDesktopAnswer) {
    FUSE_SHARE_OR_SKIP();
    writeBundle(home() / "Plain", "Plain", "com.example.Plain");
    writeBundle(home() / "Plain", "Other", "com.example.Other");
    for (const auto &share : shares)
        mount(share);
    startWithTheArrowRule();
    ASSERT_TRUE(openPage(GetParam()->module, GetParam()->add));
    const std::string inSession = "/" + home().lexically_relative(root()).string();

    // Whether the add of the bundle `name` is over: its scope saved and the page no longer saying it
    // reads it, or, from the dead share, the page saying so. Every side asks both each time, so the
    // floor's reads compete with as much asking as the shares' do.
    const auto over = [&](const std::string &name, bool dead = false) {
        return [this, name, dead] {
            const bool isSaved = saved("com.example." + name);
            const bool reading = says("正在读取“" + name + "”…");
            return dead ? reading : isSaved && !reading;
        };
    };
    Watch floor = add(inSession + "/Plain/Plain.app", over("Plain"));
    ASSERT_TRUE(floor.done) << document().dump();
    std::vector<Watch> onShares;
    Clock::duration longest{};
    for (const auto &share : shares) {
        const bool dead = share.delays.read == FuseShare::never;
        onShares.push_back(add(inSession + "/" + share.name + ".app", over(share.name, dead)));
        EXPECT_TRUE(onShares.back().done)
            << share.name << (dead ? ": the page says what it waits for" : ": the scope is saved");
        longest = std::max(longest, onShares.back().took);
    }
    // The floor read again as long as the longest share's add was (up to half a minute, past which
    // the longest of more reads hardly grows), so both are the longest of as many reads.
    const Watch again =
        add(inSession + "/Plain/Other.app", over("Other"), std::min<Clock::duration>(longest, 30s));
    EXPECT_TRUE(again.done);
    floor.mainThread = std::max(floor.mainThread, again.mainThread);
    floor.apps = std::max(floor.apps, again.apps);
    RecordProperty("floor.ms", int(milliseconds(floor.mainThread)));
    RecordProperty("apps.floor.ms", int(milliseconds(floor.apps)));
    for (std::size_t i = 0; i < onShares.size(); ++i) {
        const auto &share = shares[i].name;
        const auto &onShare = onShares[i];
        RecordProperty(share + ".ms", int(milliseconds(onShare.mainThread)));
        RecordProperty(share + ".apps.ms", int(milliseconds(onShare.apps)));
        EXPECT_LE(onShare.mainThread, floor.mainThread * 3 / 2 + 250ms)
            << share << ": " << milliseconds(onShare.mainThread) << " ms against "
            << milliseconds(floor.mainThread) << " ms for a bundle in an everyday folder";
        EXPECT_LE(onShare.apps, floor.apps * 3 / 2 + 250ms)
            << share << ": simdesk apps: " << milliseconds(onShare.apps) << " ms against "
            << milliseconds(floor.apps) << " ms";
    }
    expectTheKeyRemapped("after the shares' adds");
    EXPECT_FALSE(tapWasDisabled());

    const auto asked = Clock::now();
    control({"quit", std::to_string(program)});
    EXPECT_TRUE(waitFor([&] { return !running(); }, programTimeout));
    const auto took = Clock::now() - asked;
    RecordProperty("quit.ms", int(milliseconds(took)));
    EXPECT_LT(took, 1s) << "the desktop listed the program for " << milliseconds(took) << " ms";
}

INSTANTIATE_TEST_SUITE_P(ShareScopes, ShareScopes, ::testing::Values(&keyboardPage, &trackpadPage),
                         [](const auto &info) { return nameOf(info.param); });

} // namespace

} // namespace ShareScopesE2ETests

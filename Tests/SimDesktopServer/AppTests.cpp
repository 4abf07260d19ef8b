#include "TestSession.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;
using SimDesktop::AppRecord;
using SimDesktop::LaunchOptions;

namespace {

// Installs the fixture program as Applications/<name>.app, opening ".tavrinverify" documents.
std::string installFixture(TestSession &s, const std::string &name, const std::string &identifier) {
    auto app = s.server().root() / "Applications" / (name + ".app");
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    // CFBundleExecutable has to equal the file name the program is copied to below, and the
    // extension is listed without its dot.
    SimDesktop::PlistValue::Dictionary info = {
        {"CFBundleIdentifier", identifier},
        {"CFBundleExecutable", name},
        {"CFBundleName", name},
        {"CFBundleDocumentTypes",
         SimDesktop::PlistValue::Array{SimDesktop::PlistValue::Dictionary{
             {"CFBundleTypeExtensions", SimDesktop::PlistValue::Array{std::string("tavrinverify")}}}}}};
    // The temporary stream closes at the end of the statement, so the property list is fully
    // written before anything can launch the bundle.
    std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
    // copy_file carries over the file's attributes, so the copy stays executable; overwriting lets
    // the same name be installed twice.
    std::filesystem::copy_file(SIMDESK_FIXTURE_PATH, app / "Contents" / "MacOS" / name,
                               std::filesystem::copy_options::overwrite_existing);
    return app.string();
}

// Launch options that hand the fixture its --auto argument and leave the other fields at their
// defaults. autoLaunch(false, true) asks for a separate process that is not brought forward.
LaunchOptions autoLaunch(bool activates = true, bool newInstance = false) {
    LaunchOptions o;
    o.activates = activates;
    o.createsNewInstance = newInstance;
    o.arguments = {"--auto"};
    return o;
}

// Reads the parent's pid from the process's stat line in /proc. The process must still exist: with
// no line to read, substr throws.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ')', so parsing
    // starts after the last one. From "42 (a) b) S 7" the rest is "S 7", which gives state S and
    // parent 7.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// Collects workspace notifications of a client, in order.
struct Recorder {
    // Guards seen, which the handler fills while the test polls has(). As a member it also makes
    // the struct impossible to copy or move, so the this captured by the handler keeps its
    // address.
    std::mutex m;
    std::vector<std::pair<std::string, pid_t>> seen;
    explicit Recorder(SimDesktop::Client &c) {
        c.setWorkspaceHandler([this](const SimDesktop::WorkspaceNotification &n) {
            std::lock_guard lock(m);
            // A notification without an application is kept with pid 0.
            seen.emplace_back(n.name, n.app ? n.app->pid : 0);
        });
    }
    // With pid 0 the name alone decides. Entries are never removed, so a match means the
    // notification came at some time, not that it is the latest.
    bool has(const std::string &name, pid_t pid = 0) {
        std::lock_guard lock(m);
        for (const auto &[n, p] : seen)
            if (n == name && (!pid || p == pid))
                return true;
        return false;
    }
};

} // namespace

TEST(Applications, LaunchReopenNewInstanceAndTermination) {
    TestSession s;
    std::string bundle = installFixture(s, "Fixture", "com.test.fixture");
    auto observer = s.client(SimDesktop::Role::App, "com.test.observer");
    observer->registerApp("com.test.observer");
    // Recording starts before the launch, or its first notifications could be missed.
    Recorder recorder(*observer);

    auto launcher = s.client(SimDesktop::Role::Tool);
    auto app = launcher->launchAndWait(bundle, autoLaunch());
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->active);
    EXPECT_EQ(app->bundleId, "com.test.fixture");
    // The server itself starts the program, not the client that asked for it.
    EXPECT_EQ(parentOf(app->pid), s.server().pid());
    EXPECT_TRUE(waitFor([&] { return recorder.has("didActivateApplication", app->pid); }, 3s));
    // Checked without waiting: the launch is announced before the activation, so it must already
    // be recorded once the activation has been seen.
    EXPECT_TRUE(recorder.has("didLaunchApplication", app->pid));

    // Opening it again gives the same process (and a reopen); a new instance is another process.
    EXPECT_EQ(launcher->launchAndWait(bundle, autoLaunch())->pid, app->pid);
    auto second = launcher->launchAndWait(bundle, autoLaunch(false, true));
    ASSERT_TRUE(second);
    EXPECT_NE(second->pid, app->pid);
    EXPECT_EQ(observer->apps("com.test.fixture").size(), 2u);

    // A kill ends it: terminated, removed and announced; a slow death is delayed.
    s.run({"exit-delay", std::to_string(second->pid), "300"});
    EXPECT_TRUE(s.run({"kill", std::to_string(second->pid)})["accepted"].get<bool>());
    // 100 ms lies inside the 300 ms exit delay: the kill has been accepted, but the process must
    // still be listed as running.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(observer->app(second->pid).has_value() && !observer->app(second->pid)->terminated);
    EXPECT_TRUE(waitFor([&] { return recorder.has("didTerminateApplication", second->pid); }, 3s));
    // Asked at once, before the server reaped it, the ended process is still terminated.
    auto ended = observer->app(second->pid);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->terminated);
    // A polite quit ends the other one.
    EXPECT_TRUE(observer->terminate(app->pid));
    EXPECT_TRUE(waitFor([&] { return recorder.has("didTerminateApplication", app->pid); }, 3s));

    // Launch hooks and bad bundles.
    s.run({"launch", "neither"});
    // The two hooks differ in what the caller gets: "neither" gives an empty result without an
    // exception, "fail" a ClientError.
    EXPECT_FALSE(launcher->launchAndWait(bundle, autoLaunch()).has_value());
    s.run({"launch", "fail"});
    EXPECT_THROW(launcher->launchAndWait(bundle, autoLaunch()), SimDesktop::ClientError);
    try {
        launcher->launchAndWait((s.server().root() / "Applications" / "Missing.app").string(), autoLaunch());
        FAIL() << "a missing bundle launched";
    } catch (const SimDesktop::ClientError &e) {
        // rfind from position 0 can match only at the start, so the message must begin with this
        // text while the reason after it is left open.
        EXPECT_EQ(std::string(e.what()).rfind("The application could not be launched: ", 0), 0u) << e.what();
    }
}

TEST(Applications, ActivationAndHidePolicies) {
    TestSession s;
    auto a = s.app("com.test.a", 100, 100, 300, 300);
    auto b = s.app("com.test.b", 500, 100, 300, 300);
    auto client = s.client(SimDesktop::Role::Tool);
    // The application opened last is in front. The checks below compare against this state, so the
    // test stops here if it does not hold.
    ASSERT_EQ(client->frontApp()->pid, b->pid());

    s.run({"app", "policy", "com.test.a", "activate=refuse"});
    EXPECT_FALSE(client->activate(a->pid()));
    s.run({"app", "policy", "com.test.a", "activate=accept-on-second-request"});
    // An accepted request is not yet an activation: the first one returns true and leaves b in
    // front, and only the second brings a forward.
    EXPECT_TRUE(client->activate(a->pid()));
    EXPECT_EQ(client->frontApp()->pid, b->pid());
    EXPECT_TRUE(client->activate(a->pid()));
    EXPECT_EQ(client->frontApp()->pid, a->pid());
    s.run({"app", "policy", "com.test.b", "activate=accept-after", "150"});
    // The request is answered before the 150 ms have passed, so the next line still finds a in
    // front and the change has to be polled for.
    EXPECT_TRUE(client->activate(b->pid()));
    EXPECT_EQ(client->frontApp()->pid, a->pid());
    EXPECT_TRUE(waitFor([&] { return client->frontApp()->pid == b->pid(); }, 3s));

    // Hiding the front app brings the most recently active one forward.
    EXPECT_TRUE(client->hide(b->pid()));
    EXPECT_TRUE(client->app(b->pid())->hidden);
    EXPECT_EQ(client->frontApp()->pid, a->pid());
    EXPECT_TRUE(client->unhide(b->pid()));
    EXPECT_FALSE(client->app(b->pid())->hidden);
    s.run({"app", "policy", "com.test.b", "hide=ignore"});
    // "ignore" reports success and leaves the application visible, whereas "refuse" below reports
    // the failure to the caller.
    EXPECT_TRUE(client->hide(b->pid()));
    EXPECT_FALSE(client->app(b->pid())->hidden);
    s.run({"app", "policy", "com.test.b", "hide=refuse"});
    EXPECT_FALSE(client->hide(b->pid()));
}

TEST(Applications, DeliveryFollowsFocusWindowsAndThePointer) {
    TestSession s;
    // The two windows lie side by side, x 0 to 600 and 700 to 1300, so x = 100 and x = 800 hit
    // different applications.
    auto back = s.app("com.test.back", 0, 100, 600, 400);
    auto front = s.app("com.test.front", 700, 100, 600, 400);
    auto watcher = s.app("com.test.watcher", 0, 600, 200, 200);
    watcher->call("monitor 0x2", "monitorId");
    // The watcher was opened last, so the front application has to be activated before it can
    // receive the key.
    s.run({"activate", std::to_string(front->pid())});
    // A click-through overlay above the back app's window.
    front->call("window 0 100 600 400 25 1", "window");

    s.run({"key", "press", "0"});
    // Waiting for the key to arrive here first gives the empty list of the back application its
    // meaning: the event has already been delivered.
    front->expect([](const Json &j) { return j.contains("delivered") && j["delivered"]["type"] == 10; });
    Json none = s.run({"deliveries", std::to_string(back->pid())});
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(s.run({"deliveries", std::to_string(front->pid())}).empty());

    // The click passes through the overlay to the back window, which activates its app; the
    // watcher's global monitor gets a copy.
    s.run({"mouse", "move", "100", "200"});
    s.run({"mouse", "click", "left"});
    Json down =
        back->expect([](const Json &j) { return j.contains("delivered") && j["delivered"]["type"] == 1; });
    // The window's origin is (0, 100) and the pointer is at (100, 200), so the place in the window
    // is (100, 100), counted from its top left.
    EXPECT_EQ(down["delivered"]["windowLocation"], Json({100.0, 100.0}));
    EXPECT_EQ(s.control().frontApp()->pid, back->pid());
    watcher->expect(FixtureProcess::has("monitor"));

    // A drag stays with the window of its down; a scroll goes to the window under its location.
    s.run({"mouse", "drag", "100,200", "800,200", "900,250"});
    // (900, 250) lies over the front window, yet the drag still goes to the back one, where the
    // button went down.
    back->expect([](const Json &j) {
        return j.contains("delivered") && j["delivered"]["type"] == 6 &&
               j["delivered"]["location"] == Json({900.0, 250.0});
    });
    back->expect([](const Json &j) { return j.contains("delivered") && j["delivered"]["type"] == 2; });
    // Asked only after the back window got the release, when every drag event of the gesture has
    // been sent.
    EXPECT_TRUE(
        front->seen([](const Json &j) { return j.contains("delivered") && j["delivered"]["type"] == 6; })
            .empty());
    s.run({"scroll", "lines", "-3"});
    // The back application is still the active one after its click; the scroll reaches the front
    // window because the drag left the pointer over it.
    front->expect([](const Json &j) { return j.contains("delivered") && j["delivered"]["type"] == 22; });
    EXPECT_EQ(s.control().pointerLocation(), (SimDesktop::Point{900, 250}));
}

TEST(Applications, OpenDocumentsUrlsAndFailures) {
    TestSession s;
    std::string bundle = installFixture(s, "Fixture", "com.test.fixture");
    auto doc = s.server().root() / "Users" / "check.tavrinverify";
    std::ofstream(doc) << "x";
    auto client = s.client(SimDesktop::Role::Tool);
    // Not running: it is launched, then gets the document.
    EXPECT_TRUE(client->openURL(doc.string()));
    auto log = s.server().root() / "private" / "var" / "log" / "apps" / "com.test.fixture.log";
    // Counts the deliveries in the fixture's whole log and wants the exact number, so one
    // delivered twice does not pass for one. A log that does not exist yet reads as empty and
    // counts 0.
    auto opened = [&](int times) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t n = 0;
        for (std::size_t at = text.find("openDocuments"); at != std::string::npos;
             at = text.find("openDocuments", at + 1))
            ++n;
        return n == static_cast<std::size_t>(times);
    };
    ASSERT_TRUE(waitFor([&] { return opened(1); }, 3s));
    auto pid = client->apps("com.test.fixture").at(0).pid;
    // Running: it gets the document without a relaunch.
    EXPECT_TRUE(client->openURL("file://" + doc.string()));
    ASSERT_TRUE(waitFor([&] { return opened(2); }, 3s));
    EXPECT_EQ(client->apps("com.test.fixture").size(), 1u);
    EXPECT_EQ(client->apps("com.test.fixture").at(0).pid, pid);

    EXPECT_TRUE(
        client->openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    EXPECT_FALSE(client->openURL("nosuchscheme:thing"));
    s.run({"open", "fail", "https://blocked"});
    EXPECT_FALSE(client->openURL("https://blocked.example"));
    EXPECT_TRUE(client->openURL("https://example.com"));
    Json opens = s.run({"opens"});
    // All six openURL calls of this test are listed, the two that returned false included.
    EXPECT_EQ(opens.size(), 6u);
    (void)bundle;
}

// File URLs are decoded and resolved as the system does, and ordinary documents have a viewer.
TEST(Applications, FileURLsAreDecodedAndOrdinaryDocumentsOpen) {
    TestSession s;
    const auto folder = s.server().root() / "Users" / "dir with space";
    std::filesystem::create_directories(folder);
    for (const char *name : {"notes.txt", "report.pdf", "picture.png"})
        std::ofstream(folder / name) << "x";
    // Builds a file URL by escaping spaces only. The search resumes at the replaced place, which
    // is enough because "%20" holds no space itself.
    auto url = [&](const std::string &prefix, const std::filesystem::path &path) {
        std::string text = path.string();
        for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
            text.replace(at, 1, "%20");
        return prefix + text;
    };
    auto client = s.client(SimDesktop::Role::Tool);
    EXPECT_TRUE(client->openURL(url("file://", folder)));
    // "localhost" counts as this machine, while the other host name below is refused.
    EXPECT_TRUE(client->openURL(url("file://localhost", folder / "notes.txt")));
    EXPECT_TRUE(client->openURL(url("file://", folder / "report.pdf")));
    EXPECT_TRUE(client->openURL((folder / "picture.png").string()));
    EXPECT_TRUE(client->openURL("file:///Applications")) << "a system path inside the session";
    EXPECT_FALSE(client->openURL("/System/Applications/Notes.app/Contents/Info.plist"))
        << "no viewer claims it";
    EXPECT_FALSE(client->openURL("file://elsewhere/etc/hosts"));
    // "%zz" is not a valid escape, and the URL is refused instead of being opened with the text
    // left as it is.
    EXPECT_FALSE(client->openURL("file:///bad%zzescape"));
    EXPECT_TRUE(waitFor([&] { return !client->apps("com.apple.TextEdit").empty(); }));
    EXPECT_TRUE(waitFor([&] { return !client->apps("com.apple.Preview").empty(); }));
}

// An application bundle opens as its application, as the system's open does: started when it is
// not running, brought forward when it is; a query in the file URL is no part of the path.
TEST(Applications, AnApplicationBundleOpensAsItsApplication) {
    TestSession s;
    auto client = s.client(SimDesktop::Role::Tool);
    // Both the query and the fragment have to be cut off, leaving /System/Applications/Notes.app
    // as the path.
    EXPECT_TRUE(client->openURL("file:///System/Applications/Notes.app?from=test#top"));
    ASSERT_TRUE(waitFor([&] { return !client->apps("com.apple.Notes").empty(); }, 10s));
    const pid_t notes = client->apps("com.apple.Notes").at(0).pid;
    // Another application takes the front first, or bringing Notes forward again would show no
    // change.
    auto front = s.app("com.test.front");
    ASSERT_TRUE(
        waitFor([&] { return client->frontApp() && client->frontApp()->bundleId == "com.test.front"; }));
    EXPECT_TRUE(client->openURL("/System/Applications/Notes.app"));
    // The same pid in front shows that the running process was raised and not replaced by a new
    // one.
    EXPECT_TRUE(waitFor([&] { return client->frontApp() && client->frontApp()->pid == notes; }));
    EXPECT_EQ(client->apps("com.apple.Notes").size(), 1u);
    // The folder has the .app ending but no Contents/Info.plist, so there is no application to
    // open.
    const auto empty = s.server().root() / "Applications" / "Empty.app";
    std::filesystem::create_directories(empty);
    EXPECT_FALSE(client->openURL("file://" + empty.string())) << "a folder named like a bundle is none";
}

TEST(Applications, TheFinderStandInComesBackAndReadsItsDesktopSetting) {
    TestSession s;
    // The first process's record is kept so that its successor can be told apart by pid and launch
    // date.
    auto finder = s.control().apps("com.apple.finder").at(0);
    EXPECT_TRUE(s.run({"apps"})[0]["state"]["desktopIconsVisible"].get<bool>());
    // The setting is written while the old process runs and is checked only in its successor,
    // after the kill.
    s.run({"defaults", "write", "com.apple.finder", "CreateDesktop", "-bool", "false"});
    s.run({"kill", "com.apple.finder"});
    ASSERT_TRUE(waitFor(
        [&] {
            auto now = s.control().apps("com.apple.finder");
            // A list that is not empty is not enough, since the killed process may still be in it;
            // the pid has to differ too.
            return !now.empty() && now[0].pid != finder.pid;
        },
        1500ms));
    auto again = s.control().apps("com.apple.finder").at(0);
    EXPECT_GT(again.launchDate, finder.launchDate);
    EXPECT_EQ(s.run({"status"})["standIns"]["finder"]["restarts"], 1);
    Json apps = s.run({"apps"});
    EXPECT_FALSE(apps[0]["state"]["desktopIconsVisible"].get<bool>());

    // Unlike the kill above, this stop is meant to last: the Finder has to leave the list and stay
    // out of it.
    s.run({"app", "stop-stand-in", "finder"});
    ASSERT_TRUE(waitFor([&] { return s.control().apps("com.apple.finder").empty(); }, 3s));
    // Gives a restart time to appear before the list is read again.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(s.control().apps("com.apple.finder").empty());
}

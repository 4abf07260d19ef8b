/*
 * Tests the desktop's services end to end: notifications, activation, launching, preferences,
 * layouts, secure input, logging and the loss of the server. Probe processes play the
 * applications, control commands change the desktop from outside, and connectDesktop gives the
 * test a client of its own. Changes reach the clients asynchronously, so many checks poll until
 * the expected state shows, and a single question is used where the value must already be there.
 * Several tests start their observers before the event they should hear.
 */
#include "ProbeSession.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/FrozenProcess.h"
#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

using TestSupport::waitFor;

using nlohmann::json;

namespace {

class Services : public ProbeSession {};

TEST_F(Services, AChildSeesTheSessionAndAPrivateTemporaryFolder) {
    // The final `read _` keeps the shell alive, waiting for input, while its folder is examined.
    auto &shell = start("/bin/sh", {"-c", "echo \"$SIMDESK_SOCKET|$SIMDESK_ROOT|$HOME|$TMPDIR\"; read _"});
    const auto line = shell.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(line);
    const std::string rootText = root().string();
    EXPECT_EQ(line->substr(0, line->find('|')), server().socketPath());
    // One search covers two variables: the root must stand between the bars as a whole, and the
    // home must begin with the root followed by /Users/.
    EXPECT_NE(line->find("|" + rootText + "|" + rootText + "/Users/"), std::string::npos) << *line;
    const std::string tmp = line->substr(line->rfind('|') + 1);
    struct stat info {};
    ASSERT_EQ(stat(tmp.c_str(), &info), 0) << tmp;
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(tmp.rfind(rootText, 0), 0u);
}

TEST_F(Services, DarwinNotificationsArriveWhileTheMainThreadIsBlocked) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    b.ask("observe com.example.ping");
    // Sent without waiting for an answer, because `block` writes two lines. They are read one by
    // one below.
    ASSERT_TRUE(b.process->send("block 3000"));
    // Once this line is read the probe's main thread is about to sleep for 3 s, so the two posts
    // fall within the block.
    ASSERT_TRUE(b.process->readLine(std::chrono::seconds(10))); // blocking
    a.ask("postdarwin com.example.ping");
    a.ask("postdarwin com.example.ping");
    // The second line comes when the sleep ends, within the 5 s allowed here.
    ASSERT_TRUE(b.process->readLine(std::chrono::seconds(5)));
    const auto heard = b.ask("darwin");
    ASSERT_EQ(heard.size(), 2u) << "both arrived before the block ended: " << heard.dump();
    EXPECT_EQ(heard[0]["thread"], "other");
}

TEST_F(Services, WorkspaceNewsReachEveryClientsMainQueueInOrder) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    control({"notify", "wake"});
    control({"notify", "session", "resign"});
    control({"notify", "session", "activate"});
    control({"notify", "space-change"});
    // Both probes have to report the same four notices in the order in which they were sent.
    for (const auto *probe : {&a, &b}) {
        json news;
        waitFor([&] {
            // Started afresh on each poll, because `workspace` returns the whole history and
            // adding to the list would double it.
            news = json::array();
            for (const auto &n : probe->ask("workspace"))
                if (n["pid"] == 0)
                    news.push_back(n["name"]);
            return news.size() >= 4;
        });
        // The wait accepts four or more, but this comparison is exact, so an extra or misplaced
        // notice fails the test.
        EXPECT_EQ(news, json({"didWake", "sessionDidResignActive", "sessionDidBecomeActive",
                              "activeSpaceDidChange"}));
    }
    EXPECT_EQ(a.ask("workspace")[0]["thread"], "main");
}

TEST_F(Services, ActivationMovesTheFrontApplicationForEveryone) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    control({"activate", std::to_string(b.pid)});
    EXPECT_EQ(askUntil(a, "front", [&](const json &f) { return f["pid"] == b.pid; })["pid"], b.pid);
    // The new front application and the notice about it are separate pieces of news, so the notice
    // is waited for on its own.
    EXPECT_TRUE(waitFor([&] {
        for (const auto &n : a.ask("workspace"))
            if (n["name"] == "didActivate" && n["pid"] == b.pid)
                return true;
        return false;
    }));

    const auto desktop = connectDesktop("com.example.test");
    const auto app = desktop->workspace().runningApplication(a.pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), "com.example.a");
    // Co-operative activation: with another application in front, a request without options is
    // accepted and changes nothing; asking to ignore other applications brings it forward.
    control({"activate", std::to_string(b.pid)});
    // This client learns of the activation in its own time. Without the wait, the request below
    // could be made before its view shows the other application in front.
    ASSERT_TRUE(waitFor([&] {
        const auto front = desktop->workspace().frontmostApplication();
        return front && front->processIdentifier() == b.pid;
    }));
    EXPECT_TRUE(app->activate(0));
    // That nothing happens cannot be waited for, so a wrong activation gets 100 ms to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(app->isActive());
    EXPECT_TRUE(app->activate(Platform::RunningApplication::activateIgnoringOtherApps));
    EXPECT_TRUE(waitFor([&] { return app->isActive(); }));
    const auto front = desktop->workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier(), a.pid);
}

TEST_F(Services, ALaunchCompletesWithAnActiveApplicationAndReopensTheSameOne) {
    // Started before the launch, since it records just the notices that arrive after it has
    // subscribed.
    auto observer = startProbe("com.example.observer");
    const auto desktop = connectDesktop("com.example.test");
    Platform::OpenConfiguration configuration;
    const auto launched =
        QCoro::waitFor(desktop->workspace().openApplication("/System/Applications/Notes.app", configuration));
    ASSERT_TRUE(launched.application) << (launched.error ? launched.error->description() : "neither");
    EXPECT_TRUE(launched.application->isActive());
    const pid_t pid = launched.application->processIdentifier();
    EXPECT_TRUE(waitFor([&] {
        for (const auto &n : observer.ask("workspace"))
            if (n["name"] == "didLaunch" && n["pid"] == pid)
                return true;
        return false;
    }));
    // Opening an application that is already running must give back the same process, not a second
    // one.
    const auto again =
        QCoro::waitFor(desktop->workspace().openApplication("/System/Applications/Notes.app", configuration));
    ASSERT_TRUE(again.application);
    EXPECT_EQ(again.application->processIdentifier(), pid);

    const auto missing =
        QCoro::waitFor(desktop->workspace().openApplication("/Applications/Missing.app", configuration));
    // A failed launch is reported through the error with no application set; it does not throw.
    EXPECT_FALSE(missing.application);
    ASSERT_TRUE(missing.error);
}

TEST_F(Services, APreferenceWrittenByOneProcessIsReadByAnotherAfterSynchronizing) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    EXPECT_FALSE(b.ask("read com.apple.dock autohide")["bool"].get<bool>())
        << "the desktop mirrors a Dock that does not hide";
    // The probe synchronizes after writing and before reading, so the value is there for the very
    // next question and no polling is needed.
    a.ask("write com.apple.dock autohide 1");
    const auto read = b.ask("read com.apple.dock autohide");
    // The stored number 1 reads as true when asked for as a boolean, yet the raw value below must
    // still be 1.
    EXPECT_TRUE(read["bool"].get<bool>());
    EXPECT_EQ(read["value"], 1) << "a number stays a number";
    // The store lives in the session's temporary home.
    const auto home = json::parse(a.process->ask("home"))["home"].get<std::string>();
    EXPECT_EQ(home.rfind(root().string(), 0), 0u);
}

TEST_F(Services, LayoutOsVersionAndDoubleClickSwitchAtRunTime) {
    auto a = startProbe("com.example.a");
    // The session starts with a layout on which key code 3 types "f". The later questions go to
    // the same running probe, so a change of layout has to reach it without a restart.
    EXPECT_EQ(a.ask("layout 3")["characters"], "f");
    control({"layout", "set", "azerty"});
    EXPECT_EQ(a.ask("layout 18")["characters"], "&");
    control({"layout", "set", "deadkeys"});
    bool sawDeadKey = false;
    // Tries the key codes from 0 to 50 and stops at the first dead key. Both conditions are
    // needed, since a key may type nothing without leaving a state.
    for (int code = 0; code <= 50 && !sawDeadKey; ++code) {
        const auto t = a.ask("layout " + std::to_string(code));
        sawDeadKey = t["characters"] == "" && t["deadKeyState"] != 0;
    }
    EXPECT_TRUE(sawDeadKey) << "a dead key types nothing and leaves a state";

    control({"os-version", "set", "14.2"});
    control({"settings", "set", "doubleClickInterval", "0.7"});
    // Asked once and without polling, so both changes must be in effect by the time the control
    // commands have returned.
    const auto settings = a.ask("settings");
    EXPECT_EQ(settings["os"], "14.2");
    EXPECT_DOUBLE_EQ(settings["doubleClick"].get<double>(), 0.7);
}

TEST_F(Services, InjectedCreationFailuresAreCountedDownInTheProgram) {
    auto a = startProbe("com.example.a");
    // Two failures are ordered. Posts made before the notice reaches the probe succeed and do not
    // use any of them up.
    control({"event-create", "fail", "keyboard", "2"});
    // The notice travels on the connection; once the first failure shows, exactly one more follows.
    EXPECT_TRUE(
        askUntil(a, "post session 4", [](const json &r) { return r.contains("error"); }).contains("error"));
    EXPECT_TRUE(a.ask("post session 4").contains("error"));
    // The third attempt counted from the first failure: both ordered failures are spent, so the
    // event is created and the answer carries its key code.
    EXPECT_EQ(a.ask("post session 4")["posted"], 4);
}

TEST_F(Services, SecureInputHeldByOneProcessEndsWithIt) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    EXPECT_FALSE(b.ask("securestate")["enabled"].get<bool>());
    a.ask("secure on");
    EXPECT_TRUE(b.ask("securestate")["enabled"].get<bool>());
    // The probe is stopped without turning secure input off, so it is the end of the process that
    // has to release it.
    a.process->stop();
    // Polled through the other probe, because the server may need a moment to notice that the
    // holder is gone.
    EXPECT_TRUE(waitFor([&] { return !b.ask("securestate")["enabled"].get<bool>(); }));
}

TEST_F(Services, ActivitiesAndLogLinesAreRecordedAndNothingReachesStandardError) {
    auto a = startProbe("com.example.a");
    const auto token = a.ask("activity Tavrin background input processing")["token"];
    // A token of 0 would mean that no activity was begun.
    EXPECT_NE(token, 0);
    const auto listed = control({"activities"}).dump();
    EXPECT_NE(listed.find("Tavrin background input processing"), std::string::npos) << listed;

    a.ask("log event=secureInputChanged");
    // The log line takes its own way to the server, so it may appear after the probe has answered.
    // The text combines the message with the constant true that the probe adds.
    EXPECT_TRUE(waitFor([&] {
        return control({"log", "tail", "--category", "keyboard-tap"})
                   .dump()
                   .find("event=secureInputChanged active=true") != std::string::npos;
    }));
    // Checked last, after the probe has logged, so a line echoed to standard error would be found
    // here.
    EXPECT_EQ(a.process->standardError(), "");
}

TEST_F(Services, AfterTheServerDiesTapsTurnInvalidAndCallsFailSafely) {
    auto desktop = connectDesktop("com.example.test");
    auto tap = desktop->events().createTap(SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                           SystemValues::TapOptions::Default, 0x400,
                                           [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
    ASSERT_TRUE(tap);
    ASSERT_TRUE(tap->isValid());
    // The position is known while the server lives, which gives the missing values below their
    // meaning.
    EXPECT_TRUE(desktop->displays().pointerLocation());
    const std::string socket = server().socketPath();

    server().kill();
    // The tap has a connection of its own, which may hear of the loss before the one the
    // workspace's view is kept by; until that one hears, the view is the last one known.
    EXPECT_TRUE(waitFor([&] { return !tap->isValid(); }));
    EXPECT_TRUE(waitFor([&] { return desktop->workspace().runningApplications().empty(); }));
    // With no server to ask, the answer is the cautious one: not trusted.
    EXPECT_FALSE(desktop->trust().isProcessTrusted());
    // No pointer position is made up: (0, 0) would read as a real place.
    EXPECT_EQ(desktop->displays().pointerLocation(), std::nullopt);
    EXPECT_EQ(desktop->displays().mouseLocation(), std::nullopt);
    // Creating events and taps depends on the server as well, and reports failure with an empty
    // result instead of an exception.
    EXPECT_FALSE(desktop->events().createScrollEvent(nullptr, SystemValues::ScrollUnit::Line, 1, 0));
    EXPECT_FALSE(desktop->events().createTap(
        SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head, SystemValues::TapOptions::Default,
        0x400, [](SystemValues::Event &) { return Platform::TapVerdict::pass; }));
    // The event is built locally, as the create calls no longer give one. The post must simply
    // return.
    desktop->events().post(SystemValues::TapPoint::HID,
                           SystemValues::Event::keyboard(0, true)); // lost, not fatal

    // A new server on the same socket: the desktop reconnects and taps can be made again.
    server().restart();
    std::shared_ptr<Platform::EventTap> again;
    // Reconnecting takes time, so creation is retried until it gives a tap. The variable lives
    // outside the loop to keep that tap alive for the checks below.
    EXPECT_TRUE(waitFor([&] {
        again = desktop->events().createTap(SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                            SystemValues::TapOptions::Default, 0x400,
                                            [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
        return again != nullptr;
    }));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isValid());
    EXPECT_FALSE(tap->isValid()) << "a tap of the old server stays invalid";
}

// The running applications and what the program reads of them are its own, kept from the
// workspace's notices: with the desktop server stopped, every answer is still the current one (a
// question to the desktop would wait its two seconds and answer the neutral empty, not-hidden,
// not-ended), and a launch's reply finds the application known already.
TEST_F(Services, TheRunningApplicationsAreReadWithoutAskingTheDesktop) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    const auto desktop = connectDesktop("com.example.test");
    auto &workspace = desktop->workspace();
    const auto launched = QCoro::waitFor(
        workspace.openApplication("/System/Applications/Notes.app", Platform::OpenConfiguration()));
    ASSERT_TRUE(launched.application);
    const pid_t notes = launched.application->processIdentifier();
    EXPECT_TRUE(workspace.runningApplication(notes)) << "the launch's reply came after its notice";
    EXPECT_FALSE(launched.application->isTerminated());

    const auto appA = workspace.runningApplication(a.pid);
    const auto appB = workspace.runningApplication(b.pid);
    ASSERT_TRUE(appA && appB);
    // Three different changes are made before the server is stopped: one application is hidden,
    // another ends, and the test's own activation policy changes.
    control({"hide", std::to_string(a.pid)});
    b.process->stop();
    workspace.setActivationPolicy(Platform::ActivationPolicy::accessory);
    // The notices of all three must have arrived first, because a stopped server cannot deliver
    // them any more.
    ASSERT_TRUE(waitFor([&] {
        return appA->isHidden() && appB->isTerminated() &&
               workspace.currentApplication()->activationPolicy() == Platform::ActivationPolicy::accessory;
    }));

    // From here on the server does not answer, so a correct reply can come only from what the
    // client already holds.
    TestSupport::FrozenProcess held(server().pid());
    // Gathers the identifiers into a set, so the comparisons do not depend on the order of the
    // list.
    const auto pids = [&](const std::vector<Platform::ApplicationRef> &apps) {
        std::set<pid_t> out;
        for (const auto &app : apps)
            out.insert(app->processIdentifier());
        return out;
    };
    const auto running = pids(workspace.runningApplications());
    // The test's own process counts as a running application too, next to the probe and the
    // launched one.
    EXPECT_TRUE(running.count(a.pid) && running.count(notes) && running.count(desktop->ownPid()));
    EXPECT_FALSE(running.count(b.pid));
    EXPECT_EQ(pids(workspace.runningApplications("com.example.a")), std::set<pid_t>{a.pid});
    EXPECT_TRUE(appA->isHidden());
    EXPECT_FALSE(appA->isTerminated());
    // The reference taken earlier still answers for the ended application, although a new lookup
    // by its identifier no longer finds it.
    EXPECT_TRUE(appB->isTerminated());
    EXPECT_FALSE(workspace.runningApplication(b.pid));
    EXPECT_EQ(workspace.currentApplication()->activationPolicy(), Platform::ActivationPolicy::accessory);
}

// An application with neither a bundle identifier nor a name is still a running application.
TEST_F(Services, AnApplicationMayHaveNoBundleIdentifierAndNoName) {
    auto bare = startProbe("com.example.bare");
    control({"app", "identity", std::to_string(bare.pid), "--no-bundle-id", "--no-name"});
    const auto desktop = connectDesktop("com.example.test");
    // Looked up by process identifier, the one identity this application has left.
    const auto app = desktop->workspace().runningApplication(bare.pid);
    ASSERT_TRUE(app);
    // The values must be absent. An empty string would count as present and fail here.
    EXPECT_FALSE(app->bundleIdentifier());
    EXPECT_FALSE(app->localizedName());
    const auto all = desktop->workspace().runningApplications();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [&](const auto &a) { return a->processIdentifier() == bare.pid; }));
}

// A program of ours launched by the workspace reports finished launching once its loop runs, so
// the launch completes at once instead of failing after 10 s.
TEST_F(Services, AWorkspaceLaunchOfOurOwnProgramCompletesWhenItsLoopRuns) {
    const auto app = root() / "Applications" / "Probe.app";
    // Opening a file for writing does not create its folders, so they have to exist before the
    // property list is written.
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    // The least this bundle states: its identifier, and the name of the executable, which must
    // match the file copied into Contents/MacOS below.
    SimDesktop::PlistValue::Dictionary info = {{"CFBundleIdentifier", "com.example.probe"},
                                               {"CFBundleExecutable", "Probe"}};
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the launch reads it.
    std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
    std::filesystem::copy_file(SIMDESK_PROBE, app / "Contents" / "MacOS" / "Probe");
    const auto desktop = connectDesktop("com.example.test");
    const auto started = std::chrono::steady_clock::now();
    // The path is given as the desktop sees it; the bundle itself was written below the session's
    // root.
    const auto launched = QCoro::waitFor(
        desktop->workspace().openApplication("/Applications/Probe.app", Platform::OpenConfiguration{}));
    ASSERT_TRUE(launched.application) << (launched.error ? launched.error->description() : "neither");
    // The limit of 5 s lies well under the 10 s after which a launch fails, so a launch that ran
    // into that timeout cannot pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A polite quit ends one of our programs through its own loop, and documents the system opens
// with it reach it.
TEST_F(Services, OurProgramsOpenDocumentsAndQuitWhenAskedPolitely) {
    const auto app = root() / "Applications" / "Probe.app";
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    // Claims the extension "probedoc" for the bundle, which is what links the document opened
    // below to this program.
    SimDesktop::PlistValue::Dictionary type = {
        {"CFBundleTypeExtensions", SimDesktop::PlistValue::Array{"probedoc"}}};
    SimDesktop::PlistValue::Dictionary info = {
        {"CFBundleIdentifier", "com.example.probe"},
        {"CFBundleExecutable", "Probe"},
        {"CFBundleDocumentTypes", SimDesktop::PlistValue::Array{type}}};
    std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
    std::filesystem::copy_file(SIMDESK_PROBE, app / "Contents" / "MacOS" / "Probe");
    // Started from inside the bundle and with the bundle's identifier, so that the desktop can
    // match the running process to the property list.
    auto probe = startProbe("com.example.probe", {}, app / "Contents" / "MacOS" / "Probe");
    const auto document = root() / "Users" / "note.probedoc";
    std::ofstream(document) << "x";

    // This says that the desktop accepted the request. Whether the document arrived is checked
    // separately, by asking the probe.
    EXPECT_TRUE(control({"open", document.string()}).value("opened", false));
    const auto documents = askUntil(probe, "documents", [](const nlohmann::json &d) { return !d.empty(); });
    // The comparison covers the whole list, so a document delivered twice by then would fail as
    // well.
    EXPECT_EQ(documents, nlohmann::json::array({document.string()}));

    control({"quit", std::to_string(probe.pid)});
    // No command is sent to the probe itself; its process has to end within 5 s because of the
    // quit request alone.
    EXPECT_TRUE(waitFor([&] { return !probe.process->running(); }, std::chrono::seconds(5)));
}

} // namespace

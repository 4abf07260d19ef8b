/*
 * Drives a running desktop server from outside and checks what its services report. Each test
 * opens its own TestSession; `run` issues a command and gives its answer as JSON, fixtures are
 * separate processes steered by text commands, and clients talk to the server from the test
 * itself. A fixture's `call` waits for the named answer, while effects that arrive on their own
 * are awaited with `expect` or polled with waitFor. Settings changed in a test build on one
 * another, so the order of its steps matters.
 */
#include "Support/WaitFor.h"
#include "TestSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;
using SimDesktop::PlistValue;

TEST(Services, TrustGatesTapsAndPostsAndIsReadOnEveryCheck) {
    TestSession s(Json{{"trust", {{"default", false}}}});
    // Trust is off by default in this session, so the test process is granted it by pid before the
    // rest begins. The fixture is granted it further down by bundle identifier; both forms are
    // accepted.
    s.run({"trust", "grant", std::to_string(::getpid())});
    auto front = s.app("com.test.front");
    auto untrusted = s.fixture();
    untrusted->call("connect com.test.untrusted", "connected");
    // A refused tap is still answered, with null in place of an id. The mask 0x400 is bit 10,
    // key-down events.
    EXPECT_TRUE(untrusted->call("tap 0 head active 0x400 pass", "tapCreated")["tapCreated"].is_null());
    // The poster gets its usual answer although the event goes nowhere; the loss shows in the
    // `dropped` count of the status.
    untrusted->call("post hid key 0 1", "posted");
    EXPECT_FALSE(untrusted->call("request 90 {\"prompt\":true}", "reply")["reply"]["trusted"].get<bool>());
    ASSERT_EQ(s.run({"trust", "prompts"}).size(), 1u);
    EXPECT_EQ(s.run({"trust", "prompts"})[0]["pid"], untrusted->pid());
    EXPECT_EQ(s.run({"status"})["dropped"], 1);
    // Asks anew on each call, so the same question can be put before the grant, after it and after
    // the revocation.
    const auto checked = [&] {
        return s.run({"trust", "check", std::to_string(untrusted->pid())})["trusted"];
    };
    EXPECT_EQ(checked(), false);

    s.run({"trust", "grant", "com.test.untrusted"});
    EXPECT_TRUE(untrusted->call("request 90 {}", "reply")["reply"]["trusted"].get<bool>());
    EXPECT_EQ(checked(), true) << "as the process's own check reads it";
    EXPECT_EQ(untrusted->call("tap 0 head active 0x400 pass", "tapCreated")["tapCreated"], 1);
    // A different key from the first post, so that a delivery can be told from a late arrival of
    // the dropped event. Once key 1 has arrived, a key 0 posted before it would have been seen.
    untrusted->call("post hid key 1 1", "posted");
    front->expect([](const Json &j) { return j.contains("delivered") && j["delivered"]["keyCode"] == 1; });
    EXPECT_TRUE(
        front->seen([](const Json &j) { return j.contains("delivered") && j["delivered"]["keyCode"] == 0; })
            .empty());

    s.run({"trust", "revoke", "com.test.untrusted"});
    EXPECT_FALSE(untrusted->call("request 90 {}", "reply")["reply"]["trusted"].get<bool>());
    EXPECT_EQ(checked(), false);
    // The revocation reaches an existing tap on its own time, so its state is polled. The refusal
    // of new requests above is expected at once.
    EXPECT_TRUE(waitFor([&] { return !untrusted->call("tapstate 0", "valid")["valid"].get<bool>(); }, 3s));
    EXPECT_TRUE(s.control().tapList().empty());
}

TEST(Services, MediaKeysDriveTheVolumeUnlessATapSwallowsThem) {
    TestSession s;
    auto poster = s.fixture();
    poster->call("connect com.test.poster", "connected");
    poster->call("post hid media 0 1", "posted");
    poster->call("post hid media 0 0", "posted");
    // Posts are not answered with their effect. Both the press and the release must be in the log
    // before the volume is read.
    ASSERT_TRUE(waitFor([&] { return s.run({"media"})["log"].size() == 2; }, 3s));
    EXPECT_EQ(s.run({"media"})["volume"], 56.25);

    auto check = s.fixture();
    check->call("connect com.test.check", "connected");
    check->call("tap 1 head active 0x4000 swallow", "tapCreated");
    poster->call("post hid media 0 1", "posted");
    poster->call("post hid media 0 0", "posted");
    // Waiting until the tap has had both the press and the release makes the next check
    // meaningful: the events did reach the server, and the volume is unchanged because they were
    // swallowed.
    check->expect([](const Json &j) { return j.value("data1", 0) == 0xA00; });
    check->expect([](const Json &j) { return j.value("data1", 0) == 0xB00; });
    EXPECT_EQ(s.run({"media"})["volume"], 56.25);
}

TEST(Services, NotificationsReachReaderThreadsAndMainQueuesInOrder) {
    TestSession s;
    auto a = s.fixture();
    a->call("connect com.test.a", "connected");
    auto b = s.app("com.test.b");
    b->call("observe com.test.ping", "observing");
    // B's command thread is busy for a while; the Darwin notice still arrives on its reader thread.
    b->send("block 800");
    a->call("darwin com.test.ping", "postedDarwin");
    // The 600 ms limit is shorter than the 800 ms block, and the next line makes sure the block
    // has not ended, so the notice cannot have waited for the command thread.
    b->expect(FixtureProcess::has("darwin"), 600ms);
    EXPECT_TRUE(b->seen(FixtureProcess::has("unblocked")).empty());

    for (const std::vector<std::string> &command : {std::vector<std::string>{"notify", "wake"},
                                                    {"notify", "session", "resign"},
                                                    {"notify", "session", "activate"},
                                                    {"notify", "space-change"}})
        s.run(command);
    for (const char *name :
         {"didWake", "sessionDidResignActive", "sessionDidBecomeActive", "activeSpaceDidChange"})
        b->expect([&](const Json &j) { return j.value("workspace", "") == name; });
    auto names = b->seen([](const Json &j) { return j.contains("workspace"); });
    std::vector<std::string> order;
    // Launch and activation notices come from applications starting, not from the commands above,
    // and may fall between the others, so they are left out before the order is compared.
    for (const auto &n : names)
        if (n["workspace"] != "didLaunchApplication" && n["workspace"] != "didActivateApplication" &&
            n["workspace"] != "didBecomeActive")
            order.push_back(n["workspace"]);
    EXPECT_EQ(order, (std::vector<std::string>{"didWake", "sessionDidResignActive", "sessionDidBecomeActive",
                                               "activeSpaceDidChange"}));

    EXPECT_TRUE(s.control().sessionDictionary().empty());
    s.run({"session", "lock"});
    EXPECT_EQ(s.control().sessionDictionary()["CGSSessionScreenIsLocked"], true);
}

TEST(Services, DisplaysFollowTheDockAndArrangementChanges) {
    TestSession s;
    auto watcher = s.app("com.test.watcher");
    auto d = s.control().displays();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].frame, (SimDesktop::Rect{0, 0, 1440, 900}));
    // In these coordinates y grows upwards. The Dock takes 64 at the bottom and 900 - 64 - 811
    // leaves 25 at the top. Hidden, the Dock keeps a strip of 4: 900 - 4 - 25 = 871. On the left
    // that strip moves to x, giving a width of 1436 and a height of 875.
    EXPECT_EQ(d[0].visibleFrame, (SimDesktop::Rect{0, 64, 1440, 811}));
    s.run({"defaults", "write", "com.apple.dock", "autohide", "-bool", "true"});
    EXPECT_EQ(s.control().displays()[0].visibleFrame, (SimDesktop::Rect{0, 4, 1440, 871}));
    s.run({"defaults", "write", "com.apple.dock", "orientation", "left"});
    EXPECT_EQ(s.control().displays()[0].visibleFrame, (SimDesktop::Rect{4, 0, 1436, 875}));

    s.run({"display", "add", "1440", "-200", "1920", "1080", "--no-uuid", "--scale", "2"});
    // The new arrangement is announced to running applications; the list is read again after that.
    watcher->expect([](const Json &j) { return j.value("notice", "") == "screensChanged"; });
    d = s.control().displays();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FALSE(d[1].uuid.has_value());
    EXPECT_TRUE(d[0].uuid.has_value());
    EXPECT_EQ(d[1].scale, 2);
    for (const auto &display : d) // Cocoa y = primary height − CG y − height
        EXPECT_EQ(display.frame.y, 900 - display.cgFrame.y - display.cgFrame.height);
    // The second display was added at y -200 measured downwards from the top, so its upward y is
    // 900 + 200 - 1080 = 20.
    EXPECT_EQ(d[1].frame, (SimDesktop::Rect{1440, 20, 1920, 1080}));
}

TEST(Services, PreferencesAreSharedTypedAndStayInTheSessionHome) {
    TestSession s;
    auto a = s.client(SimDesktop::Role::App, "com.test.a");
    auto b = s.client(SimDesktop::Role::App, "com.test.b");
    a->writePreference("com.apple.dock", "autohide", PlistValue(std::int64_t{1}));
    b->synchronizePreferences("com.apple.dock");
    auto v = b->readPreference("com.apple.dock", "autohide");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->get<std::int64_t>(), 1); // a number, not a Boolean: readers decide
    EXPECT_EQ(s.run({"defaults", "read", "com.apple.dock", "autohide"}), 1);

    // One value for each type, with a Boolean nested in a dictionary. Comparing whole values
    // catches a type changed on the way through the server.
    const PlistValue values[] = {PlistValue(true),
                                 PlistValue(std::int64_t{-5}),
                                 PlistValue(2.5),
                                 PlistValue("YES"),
                                 PlistValue(PlistValue::Data{0, 255}),
                                 PlistValue(PlistValue::Date{3600}),
                                 PlistValue(PlistValue::Array{PlistValue(1), PlistValue("x")}),
                                 PlistValue(PlistValue::Dictionary{{"k", PlistValue(false)}})};
    for (std::size_t i = 0; i < std::size(values); ++i)
        a->writePreference("com.test.types", "k" + std::to_string(i), values[i]);
    b->synchronizePreferences("com.test.types");
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(b->readPreference("com.test.types", "k" + std::to_string(i)), values[i]) << i;
    EXPECT_FALSE(b->readPreference("com.test.types", "missing").has_value());
    // Writing no value removes the key. B sees the removal without synchronizing again.
    a->writePreference("com.test.types", "k0", std::nullopt);
    EXPECT_FALSE(b->readPreference("com.test.types", "k0").has_value());

    auto home = s.server().environment()["HOME"];
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(home) / "Library" / "Preferences" /
                                        "com.test.types.plist"));
    // A domain names a file under Library/Preferences, so this one would end up as
    // Library/escape.plist. The write must fail, and the check after it shows that no such file
    // was made.
    EXPECT_THROW(a->writePreference("../escape", "k", PlistValue(1)), SimDesktop::ClientError);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home) / "Library" / "escape.plist"));
}

TEST(Services, VersionSettingsLayoutsSecureInputActivitiesAndLogs) {
    TestSession s;
    auto c = s.client(SimDesktop::Role::App, "com.test.c");
    EXPECT_EQ(c->osVersion().major, 15);
    s.run({"os-version", "set", "13.5"});
    // The client was connected before the change, so the setting is read from the server and not
    // kept from the start.
    EXPECT_EQ(c->osVersion().major, 13);
    EXPECT_EQ(c->osVersion().minor, 5);
    s.run({"settings", "set", "doubleClickInterval", "0.3"});
    EXPECT_DOUBLE_EQ(c->settings().doubleClickInterval, 0.3);

    EXPECT_EQ(c->translate(3, true, 0, 40, 0).characters, u"f");
    EXPECT_EQ(c->translate(0, true, 0x02, 40, 0).characters, u"A");
    s.run({"layout", "set", "azerty"});
    EXPECT_EQ(c->translate(18, true, 0, 40, 0).characters, u"&");
    EXPECT_NE(c->translate(3, true, 0, 40, 0).characters, u"f");
    s.run({"layout", "set", "deadkeys"});
    // A dead key gives no characters but a state, which the caller hands to the next call: key 39
    // followed by key 14 with that state makes é. The state travels through the caller's
    // arguments.
    auto dead = c->translate(39, true, 0, 40, 0);
    EXPECT_TRUE(dead.characters.empty());
    EXPECT_NE(dead.deadKeyState, 0u);
    EXPECT_EQ(c->translate(14, true, 0, 40, dead.deadKeyState).characters, u"\u00E9");
    s.run({"layout", "set", "none"});
    EXPECT_NE(c->translate(0, true, 0, 40, 0).status, 0);

    {
        auto holder = s.fixture();
        holder->call("connect com.test.holder", "connected");
        holder->call("secure 1", "secure");
        EXPECT_TRUE(c->secureInputEnabled());
        ::kill(holder->pid(), SIGKILL);
    }
    EXPECT_TRUE(waitFor([&] { return !c->secureInputEnabled(); }, 3s));
    {
        auto other = s.fixture(); // held on its behalf by the hook, released when it ends
        other->call("connect com.test.other", "connected");
        s.run({"secure-input", "on", "--as", std::to_string(other->pid())});
        EXPECT_TRUE(c->secureInputEnabled());
    }
    EXPECT_TRUE(waitFor([&] { return !c->secureInputEnabled(); }, 3s));

    // The token identifies this activity when it is ended; meanwhile it is listed with its reason.
    auto token = c->beginActivity(0x00EFFFFF, "Tavrin background input processing");
    Json listed = s.run({"activities"});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["reason"], "Tavrin background input processing");
    // Not waited for, an end still comes before the client's next request.
    c->endActivity(token);
    c->secureInputEnabled();
    EXPECT_TRUE(s.run({"activities"}).empty());

    c->log("com.test.c", "keyboard-tap", "default", "event=installFailed active=true");
    // Logging gives the client no answer to wait for, so the log is polled until the category has
    // an entry.
    ASSERT_TRUE(waitFor([&] { return !s.run({"log", "tail", "--category", "keyboard-tap"}).empty(); }, 3s));
    std::string line = s.run({"log", "tail", "--category", "keyboard-tap"})[0];
    EXPECT_NE(line.find("com.test.c keyboard-tap default event=installFailed active=true"),
              std::string::npos);
    // Zeroed first, so if the file cannot be examined the mode stays 0 and the check fails rather
    // than reading leftover memory. Mode 0600 lets the owner alone read the log.
    struct stat st {};
    ::stat((s.server().root() / "private" / "var" / "log" / "session.log").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

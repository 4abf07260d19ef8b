#include "WindowsSession.h"

#include "Platform/Accessibility.h"
#include "Platform/SimDesktop/ClientAccessibility.h"
#include "Platform/WindowList.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "Support/FrozenProcess.h"
#include "Support/SessionProcess.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
using Platform::Size;
using SystemValues::Point;

namespace {

// The elements of an app's windows, in the order AXWindows lists them.
std::vector<AXElementRef> windowsOf(WindowsSession &s, pid_t pid) {
    AXValue value;
    auto app = s.program().accessibility()->applicationElement(pid);
    EXPECT_EQ(app->copyAttribute("AXWindows", value), AXError::success);
    auto *items = std::get_if<std::vector<AXElementRef>>(&value);
    return items ? *items : std::vector<AXElementRef>{};
}

// The element of one window of the fixture, found among AXWindows by its window number.
AXElementRef elementOf(WindowsSession &s, pid_t pid, std::uint32_t number) {
    for (const auto &e : windowsOf(s, pid))
        if (auto *c = dynamic_cast<Platform::Simulated::ClientAXElement *>(e.get());
            c && c->windowNumber() == number)
            return e;
    return nullptr;
}

Point positionOf(const AXElementRef &e) {
    AXValue v;
    EXPECT_EQ(e->copyAttribute("AXPosition", v), AXError::success);
    auto *p = std::get_if<Point>(&v);
    return p ? *p : Point{-1, -1};
}

// Asks the desktop through Accessibility to move `window` of `pid`, waiting at most `timeout`
// seconds; the future holds the error the caller is answered (1 when the call itself failed).
std::future<int> moveThroughAccessibility(SimDesktop::Client &caller, std::int32_t pid, std::uint32_t window,
                                          float timeout) {
    auto answer = std::make_shared<std::promise<int>>();
    auto answered = answer->get_future();
    SimDesktop::Client::AXCallRequest call;
    call.pid = pid;
    call.window = window;
    call.call = "set";
    call.name = "AXPosition";
    call.timeoutSeconds = timeout;
    call.value = SimDesktop::WindowWire::pointValue(600, 200);
    caller.axCall(
        call,
        [answer](const Json &reply, std::optional<SimDesktop::ClientError> error) {
            answer->set_value(error ? 1 : reply.value("error", 1));
        },
        std::chrono::milliseconds(static_cast<long>(timeout * 1000)) + 5s);
    return answered;
}

// A window without a title bar, for what is not about the bar: its Accessibility frame is its content.
const Json untitled = {{"style", 0}};
// Accessibility gives a titled window whole, the bar the desktop draws above its content included.
constexpr double bar = SimDesktop::WindowWire::TitleBarHeight;

Size sizeOf(const AXElementRef &e) {
    AXValue v;
    EXPECT_EQ(e->copyAttribute("AXSize", v), AXError::success);
    auto *p = std::get_if<Size>(&v);
    return p ? *p : Size{-1, -1};
}

} // namespace

// A window that must move and resize: size, position, size — the owner sees each frame in order,
// and the list and the attributes agree with the target; writing the first frame back restores it.
// Accessibility and the list give the whole window, its title bar above the content included.
TEST(Accessibility, FrameWritesRoundTripInOrder) {
    WindowsSession s;
    auto f =
        s.launch("com.test.plain", {{"windows", {{{"frame", {100, 100, 400, 300}}, {"title", "Plain"}}}}});
    const auto window = f.windows[0];
    auto app = s.program().accessibility()->applicationElement(f.pid);
    AXValue focused;
    ASSERT_EQ(app->copyAttribute("AXFocusedWindow", focused), AXError::success);
    auto element = std::get<AXElementRef>(focused);
    ASSERT_EQ(element->setMessagingTimeout(1.0f), AXError::success);

    // Right half of the usable frame (0, 25, 1440, 811 in CG).
    ASSERT_EQ(element->setAttribute("AXSize", Size{720, 811}), AXError::success);
    ASSERT_EQ(element->setAttribute("AXPosition", Point{720, 25}), AXError::success);
    ASSERT_EQ(element->setAttribute("AXSize", Size{720, 811}), AXError::success);
    EXPECT_TRUE(f.waitForState([&](const Json &) { return f.frameHistory(window).size() == 3; }));
    EXPECT_EQ(
        f.frameHistory(window),
        Json::array({{100, 100, 400, 300}, {100, 100, 720, 811 - bar}, {720, 25 + bar, 720, 811 - bar}}));
    auto listed = s.program().windowList()->window(window);
    ASSERT_TRUE(listed && listed->size() == 1 && listed->front().bounds);
    EXPECT_EQ(*listed->front().bounds, (SystemValues::TopLeftRect{720, 25, 720, 811}));
    EXPECT_EQ(positionOf(element).x, 720);
    EXPECT_EQ(positionOf(element).y, 25);

    ASSERT_EQ(element->setAttribute("AXSize", Size{400, 300 + bar}), AXError::success);
    ASSERT_EQ(element->setAttribute("AXPosition", Point{100, 100 - bar}), AXError::success);
    EXPECT_TRUE(f.waitForState([&](const Json &) { return f.frameHistory(window).size() == 5; }));
    EXPECT_EQ(f.lastFrame(window), Json({100, 100, 400, 300}));

    // Elements of one window are equal however they were obtained; AXRaise reorders AXWindows.
    auto listedElements = windowsOf(s, f.pid);
    ASSERT_EQ(listedElements.size(), 1u);
    EXPECT_TRUE(listedElements[0]->isEqual(*element));
    EXPECT_FALSE(app->isEqual(*element));
    EXPECT_EQ(element->performAction("AXRaise"), AXError::success);
    EXPECT_EQ(element->performAction("AXZoom"), AXError::actionUnsupported);
}

// Several writes in one message are made in one turn: the owner hears once, of the frame they
// leave; the first write that fails ends the message and the writes after it are not made.
TEST(Accessibility, SeveralWritesInOneMessageReachTheOwnerOnce) {
    WindowsSession s;
    auto f = s.launch("com.test.many",
                      {{"windows",
                        {{{"frame", {100, 100, 400, 300}}, {"title", "Plain"}},
                         {{"frame", {100, 100, 400, 300}},
                          {"title", "Fixed"},
                          {"fields", untitled},
                          {"axPolicy", {{"unsupported", {"AXPosition"}}, {"maxSize", {600, 600}}}}}}}});
    const auto plain = f.windows[0], fixed = f.windows[1];
    auto write = [&](std::uint32_t window, std::vector<AXError> &errors) {
        return elementOf(s, f.pid, window)
            ->setAttributes(
                {{"AXSize", Size{720, 811}}, {"AXPosition", Point{720, 25}}, {"AXSize", Size{720, 811}}},
                errors);
    };
    std::vector<AXError> errors;
    ASSERT_EQ(write(plain, errors), AXError::success);
    EXPECT_EQ(errors, std::vector<AXError>(3, AXError::success));
    EXPECT_TRUE(f.waitForState([&](const Json &) { return f.frameHistory(plain).size() == 2; }));
    EXPECT_EQ(f.frameHistory(plain), Json::array({{100, 100, 400, 300}, {720, 25 + bar, 720, 811 - bar}}));

    ASSERT_EQ(write(fixed, errors), AXError::success);
    EXPECT_EQ(errors, (std::vector<AXError>{AXError::success, AXError::attributeUnsupported}));
    EXPECT_TRUE(f.waitForState([&](const Json &) { return f.frameHistory(fixed).size() == 2; }));
    EXPECT_EQ(f.lastFrame(fixed), Json({100, 100, 600, 600})) << "the first write made, clamped";
    const Json journal = s.run({"ax", "journal"});
    ASSERT_TRUE(journal.is_array() && !journal.empty());
    EXPECT_EQ(journal.back()["call"], "setMany");
    EXPECT_EQ(journal.back()["name"], Json({"AXSize", "AXPosition", "AXSize"}));
}

// Only an owner's yes lets a write through: any error it answers instead is what the caller gets,
// and its window stays where it was.
TEST(Accessibility, AnOwnerThatAnswersAnErrorRefusesTheWrite) {
    TestSupport::PrivateSession s;
    auto owner = s.client(SimDesktop::Role::App, "com.test.refusing");
    owner->registerApp("com.test.refusing", "Refusing");
    const auto window = owner->createWindow(SimDesktop::Rect{100, 100, 400, 300}, 0, false, "Refusing");
    const auto frame = [&] {
        for (const auto &w : owner->windows(owner->ownPid()))
            if (w.windowId == window)
                return w.frame.toJson();
        return Json();
    };
    const Json before = frame();
    auto caller = s.client(SimDesktop::Role::Tool);
    const auto move = [&] { return moveThroughAccessibility(*caller, owner->ownPid(), window, 5).get(); };
    for (const int refusal : {-25200, -25202, -25205, -25211}) {
        owner->setConfirmationHandler([refusal](const Json &) { return refusal; });
        EXPECT_EQ(move(), refusal);
        EXPECT_EQ(frame(), before) << refusal;
    }
    owner->setConfirmationHandler(nullptr);
    EXPECT_EQ(move(), 0);
    EXPECT_NE(frame(), before);
}

// An owner whose connection closes while it is asked to confirm a write never said yes: the caller
// is told the write could not be made, as for an owner that does not answer.
TEST(Accessibility, AnOwnerThatGoesWhileAskedRefusesTheWrite) {
    TestSupport::PrivateSession s;
    auto owner = s.client(SimDesktop::Role::App, "com.test.leaving");
    owner->registerApp("com.test.leaving", "Leaving");
    const auto window = owner->createWindow(SimDesktop::Rect{100, 100, 400, 300}, 0, false, "Leaving");
    std::promise<void> asked;
    std::promise<void> release;
    owner->setConfirmationHandler([&](const Json &) {
        asked.set_value();
        release.get_future().wait();
        return 0;
    });
    auto caller = s.client(SimDesktop::Role::Tool);
    auto answered = moveThroughAccessibility(*caller, owner->ownPid(), window, 30);
    ASSERT_EQ(asked.get_future().wait_for(TestSupport::programTimeout), std::future_status::ready);
    // The connection ends at once; the owner's reader, still in the handler, is joined once released.
    std::thread leaving([&] { owner->stop(); });
    const bool told = answered.wait_for(TestSupport::programTimeout) == std::future_status::ready;
    release.set_value();
    leaving.join();
    ASSERT_TRUE(told);
    EXPECT_EQ(answered.get(), SimDesktop::WindowWire::AXResult::CannotComplete);
}

// A stopped owner answers nothing: every call on its application and window elements fails with
// "cannot complete" at the caller's time-out, and a write it never confirmed does not happen.
TEST(Accessibility, AStoppedOwnerAnswersNothingAndItsWindowIsNotTouched) {
    WindowsSession s;
    auto f = s.launch(
        "com.test.plain",
        {{"windows", {{{"frame", {100, 100, 400, 300}}, {"title", "Plain"}, {"fields", untitled}}}}});
    auto app = s.program().accessibility()->applicationElement(f.pid);
    const AXElementRef window = elementOf(s, f.pid, f.windows[0]);
    ASSERT_NE(window, nullptr);
    for (const auto &e : {app, window})
        ASSERT_EQ(e->setMessagingTimeout(0.3f), AXError::success);
    const std::vector<std::pair<const char *, std::function<AXError()>>> calls = {
        {"focused window",
         [&] {
             AXValue v;
             return app->copyAttribute("AXFocusedWindow", v);
         }},
        {"position",
         [&] {
             AXValue v;
             return window->copyAttribute("AXPosition", v);
         }},
        {"several",
         [&] {
             std::vector<Platform::AXElement::AttributeResult> v;
             return window->copyAttributes({"AXPosition", "AXSize"}, v);
         }},
        {"size write",
         [&] {
             return window->setAttribute("AXSize", Size{720, 811});
         }},
        {"position write",
         [&] {
             return window->setAttribute("AXPosition", Point{720, 25});
         }},
        {"raise", [&] { return window->performAction("AXRaise"); }},
    };
    {
        TestSupport::FrozenProcess held(f.pid);
        for (const auto &[name, call] : calls) {
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(call(), AXError::cannotComplete) << name;
            EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms) << name;
        }
    }
    EXPECT_EQ(positionOf(window), (Point{100, 100}));
    EXPECT_EQ(sizeOf(window), (Size{400, 300}));
    ASSERT_EQ(window->setAttribute("AXPosition", Point{200, 100}), AXError::success);
    EXPECT_TRUE(f.waitForState([&](const Json &) {
        return f.frameHistory(f.windows[0]) == Json::array({{100, 100, 400, 300}, {200, 100, 400, 300}});
    }));
}

// The settled-frame recording keeps one frame per burst; every-frame keeps the animation's steps.
TEST(Accessibility, AnimatedWritesRecordedEveryFrameOrSettled) {
    WindowsSession s;
    const Json window = {
        {"frame", {100, 100, 400, 300}}, {"fields", untitled}, {"axPolicy", {{"animationMs", 1500}}}};
    auto every = s.launch("com.test.every", {{"windows", {window}}});
    auto settled = s.launch("com.test.settled", {{"windows", {window}}, {"recording", "settled"}});
    auto everyWindow = elementOf(s, every.pid, every.windows[0]);
    ASSERT_TRUE(everyWindow);
    ASSERT_EQ(everyWindow->setAttribute("AXPosition", Point{400, 400}), AXError::success);
    // The settled fixture confirms the write, then is held until the animation has ended (its
    // steps are 0.5 s apart, far more than the hold takes to begin), so it sees them all at once:
    // a burst inside the 40 ms quiet time however loaded the machine is.
    auto settledWindow = elementOf(s, settled.pid, settled.windows[0]);
    ASSERT_TRUE(settledWindow);
    ASSERT_EQ(settledWindow->setAttribute("AXPosition", Point{400, 400}), AXError::success);
    {
        TestSupport::FrozenProcess held(settled.pid);
        ASSERT_TRUE(waitFor(
            [&] {
                for (const auto &w : s.run({"window", "list"}))
                    if (w["windowId"] == settled.windows[0])
                        return w["frame"][0] == 400;
                return false;
            },
            5s));
    }
    auto landed = [](const WindowsSession::Fixture &f) {
        return f.waitForState([&](const Json &) {
            return f.lastFrame(f.windows[0]) == Json({400, 400, 400, 300});
        });
    };
    ASSERT_TRUE(landed(every));
    ASSERT_TRUE(landed(settled));
    EXPECT_EQ(every.frameHistory(every.windows[0]).size(), 4u); // start, two steps, target
    EXPECT_EQ(settled.frameHistory(settled.windows[0]),
              Json::array({{100, 100, 400, 300}, {400, 400, 400, 300}}));
}

// The behaviours owners declare, and the error numbers callers see.
TEST(Accessibility, OwnerPoliciesAndErrors) {
    WindowsSession s;
    auto w = [](double x, Json policy, Json fields = Json::object()) {
        fields.update(untitled);
        return Json{{"frame", {x, 100, 400, 300}}, {"title", "W"}, {"axPolicy", policy}, {"fields", fields}};
    };
    auto f = s.launch(
        "com.test.policies",
        {{"windows",
          {w(0, {{"minSize", {700, 500}}}),
           w(10, {{"shiftAfterResize", {{"dx", 12}, {"dy", 0}}}}),
           {{"frame", {20, 100, 800, 600}}, {"fields", untitled}, {"axPolicy", {{"clampToOldSize", true}}}},
           w(30, {{"animationMs", 50}}),
           w(40, {{"animationMs", 300}}),
           w(50, {{"refuseRestore", true}}),
           w(60, Json::object(), {{"fullScreen", true}}),
           w(70, {{"fullScreenAttribute", "absent"},
                  {"unsupported", {"AXMinimized"}},
                  {"nonValue", {"AXSize"}},
                  {"wrongType", {"AXPosition"}}}),
           w(80, {{"lateMs", 2000}}),
           {{"frame", {90, 100, 400, 300}}, {"fields", untitled}}}},
         {"enhancedUserInterface", true},
         {"appPolicy", {{"scrollAreas", 1}}}});
    std::vector<AXElementRef> e;
    for (auto number : f.windows) {
        e.push_back(elementOf(s, f.pid, number));
        ASSERT_TRUE(e.back()) << number;
    }

    // Minimum size: the write is clamped.
    ASSERT_EQ(e[0]->setAttribute("AXSize", Size{300, 200}), AXError::success);
    EXPECT_EQ(sizeOf(e[0]), (Size{700, 500}));
    // A shift after a resize, corrected by the next position write.
    ASSERT_EQ(e[1]->setAttribute("AXSize", Size{500, 300}), AXError::success);
    EXPECT_EQ(positionOf(e[1]).x, 22);
    ASSERT_EQ(e[1]->setAttribute("AXPosition", Point{10, 100}), AXError::success);
    EXPECT_EQ(positionOf(e[1]).x, 10);
    // Clamping against the old size: the first position write after the resize lands short.
    ASSERT_EQ(e[2]->setAttribute("AXSize", Size{400, 300}), AXError::success);
    ASSERT_EQ(e[2]->setAttribute("AXPosition", Point{1000, 100}), AXError::success);
    EXPECT_EQ(positionOf(e[2]).x, 1440 - 800);
    ASSERT_EQ(e[2]->setAttribute("AXPosition", Point{1000, 100}), AXError::success);
    EXPECT_EQ(positionOf(e[2]).x, 1000);
    // Slow animations: the write answers at once and the window lands no sooner than its
    // animation's length after it.
    for (const auto &[window, animation] : {std::pair{e[3], 50ms}, std::pair{e[4], 300ms}}) {
        const auto written = std::chrono::steady_clock::now();
        ASSERT_EQ(window->setAttribute("AXPosition", Point{500, 500}), AXError::success);
        EXPECT_TRUE(waitFor([&] { return positionOf(window).x == 500; }));
        EXPECT_GE(std::chrono::steady_clock::now() - written, animation);
    }
    // Refused restore.
    ASSERT_EQ(e[5]->setAttribute("AXMinimized", true), AXError::success);
    EXPECT_EQ(e[5]->setAttribute("AXMinimized", false), AXError::failure);
    // Full screen on; full screen absent, an unsupported attribute, a non-value.
    AXValue v;
    ASSERT_EQ(e[6]->copyAttribute("AXFullScreen", v), AXError::success);
    EXPECT_EQ(std::get<bool>(v), true);
    EXPECT_EQ(e[7]->copyAttribute("AXFullScreen", v), AXError::attributeUnsupported);
    EXPECT_EQ(e[7]->setAttribute("AXMinimized", true), AXError::attributeUnsupported);
    ASSERT_EQ(e[7]->copyAttribute("AXSize", v), AXError::success);
    EXPECT_FALSE(std::holds_alternative<Size>(v));
    ASSERT_EQ(e[7]->copyAttribute("AXPosition", v), AXError::success);
    EXPECT_EQ(std::get<Size>(v), (Size{70, 100})) << "a size where a point is expected";
    // A late owner: the caller's 1 s time-out gives "cannot complete"; the write still lands.
    ASSERT_EQ(e[8]->setMessagingTimeout(1.0f), AXError::success);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(e[8]->setAttribute("AXPosition", Point{300, 300}), AXError::cannotComplete);
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 1900ms);
    EXPECT_TRUE(f.waitForState([&](const Json &) {
        return f.lastFrame(f.windows[8]) == Json({300, 300, 400, 300});
    }));
    // No title: no value.
    EXPECT_EQ(e[9]->copyAttribute("AXTitle", v), AXError::noValue);

    // The app's own attributes: enhanced UI as declared, a scroll area listed first among the windows.
    auto app = s.program().accessibility()->applicationElement(f.pid);
    ASSERT_EQ(app->copyAttribute("AXEnhancedUserInterface", v), AXError::success);
    EXPECT_EQ(std::get<bool>(v), true);
    ASSERT_EQ(app->setAttribute("AXEnhancedUserInterface", false), AXError::success);
    ASSERT_EQ(app->copyAttribute("AXEnhancedUserInterface", v), AXError::success);
    EXPECT_EQ(std::get<bool>(v), false);
    auto listed = windowsOf(s, f.pid);
    ASSERT_EQ(listed.size(), f.windows.size() + 1);
    ASSERT_EQ(listed[0]->copyAttribute("AXRole", v), AXError::success);
    EXPECT_EQ(std::get<std::string>(v), "AXScrollArea");
    ASSERT_EQ(listed[1]->copyAttribute("AXRole", v), AXError::success);
    EXPECT_EQ(std::get<std::string>(v), "AXWindow");

    // A closed window's element stays equal to itself and is invalid.
    s.run({"window", "close", std::to_string(f.windows[9])});
    EXPECT_TRUE(
        waitFor([&] { return e[9]->copyAttribute("AXPosition", v) == AXError::invalidUIElement; }, 3s));
    EXPECT_TRUE(e[9]->isEqual(*e[9]));
    // An app element of a process that is no application cannot complete.
    EXPECT_EQ(s.program().accessibility()->applicationElement(999999)->copyAttribute("AXWindows", v),
              AXError::cannotComplete);
    // An untrusted caller gets "API disabled".
    s.run({"trust", "revoke", std::to_string(::getpid())});
    EXPECT_EQ(e[0]->copyAttribute("AXPosition", v), AXError::apiDisabled);
    s.run({"trust", "grant", std::to_string(::getpid())});
    EXPECT_EQ(e[0]->copyAttribute("AXPosition", v), AXError::success);
}

// Elements that set no messaging time-out wait as long as the session says, not a constant.
TEST(Accessibility, TheDefaultMessagingTimeOutIsTheSessions) {
    WindowsSession s;
    s.run({"config", "set", "axMessagingTimeout", "1.0"});
    auto f =
        s.launch("com.test.late",
                 {{"windows",
                   {{{"frame", {0, 100, 400, 300}}, {"title", "Late"}, {"axPolicy", {{"lateMs", 2000}}}}}}});
    auto e = elementOf(s, f.pid, f.windows[0]);
    ASSERT_TRUE(e);
    AXValue v;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(e->copyAttribute("AXPosition", v), AXError::cannotComplete);
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 1900ms);
    ASSERT_EQ(e->setMessagingTimeout(3.0f), AXError::success);
    EXPECT_EQ(e->copyAttribute("AXPosition", v), AXError::success) << "an element's own time-out wins";
}

// An application that never declared it serves its own tree keeps the desktop's answers: nothing
// below its windows, no controls, and a several-attributes call answered from the records.
TEST(Accessibility, AnOwnerThatServesNoTreeKeepsTheDesktopsAnswers) {
    WindowsSession s;
    auto f = s.launch(
        "com.test.plain",
        {{"windows", {{{"frame", {100, 100, 400, 300}}, {"title", "Plain"}, {"fields", untitled}}}}});
    auto app = s.program().accessibility()->applicationElement(f.pid);
    const AXElementRef window = elementOf(s, f.pid, f.windows[0]);
    ASSERT_NE(window, nullptr);
    AXValue value;
    EXPECT_EQ(app->copyAttribute("AXChildren", value), AXError::attributeUnsupported);
    EXPECT_EQ(window->copyAttribute("AXChildren", value), AXError::attributeUnsupported);
    auto control =
        std::make_shared<Platform::Simulated::ClientAXElement>(s.program().client(), f.pid, f.windows[0], 7);
    EXPECT_EQ(control->copyAttribute("AXRole", value), AXError::invalidUIElement);
    EXPECT_EQ(control->performAction("AXPress"), AXError::invalidUIElement);
    EXPECT_FALSE(control->isEqual(*window));

    std::vector<Platform::AXElement::AttributeResult> values;
    ASSERT_EQ(window->copyAttributes({"AXTitle", "AXChildren", "AXPosition"}, values), AXError::success);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(std::get<std::string>(values[0].value), "Plain");
    EXPECT_EQ(values[1].error, AXError::attributeUnsupported);
    EXPECT_EQ(std::get<Point>(values[2].value), (Point{100, 100}));
    // An element that is no element fails the whole call.
    auto gone = std::make_shared<Platform::Simulated::ClientAXElement>(s.program().client(), f.pid, 999999);
    EXPECT_EQ(gone->copyAttributes({"AXTitle"}, values), AXError::invalidUIElement);
    const Json tree = s.run({"ax", "tree", std::to_string(f.pid)});
    EXPECT_EQ(tree["role"], "AXApplication");
    EXPECT_EQ(tree["children"], Json::array());
}

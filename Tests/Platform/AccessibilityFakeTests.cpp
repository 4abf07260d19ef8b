/*
 * Exercises the scripted accessibility elements of the fake desktop through the calls that
 * production code makes on them. The fixture registers one window for one application; a test
 * either scripts that window directly or reaches it by asking the application element for its
 * focused window. Both routes end at the same object, so a rule, failure or delay put on the
 * window shows in what a caller gets back. The window also keeps a record of the calls made on it,
 * which the tests compare in order.
 */
#include "Platform/Fakes/FakeDesktop.h"

#include <gtest/gtest.h>

using namespace Platform;
using namespace SystemValues;
using PlatformFakes::FakeAXElement;
using PlatformFakes::FakeDesktop;

namespace {

constexpr pid_t App = 4242;

struct AccessibilityFake : ::testing::Test {
    // Must stay the first member: the two references below are initialised from it in declaration
    // order.
    FakeDesktop desktop;
    PlatformFakes::FakeAccessibility &ax = *desktop.accessibility();
    FakeAXElement &window = ax.addWindow(App, 7, {100, 50, 400, 300});

    AXElementRef focused() {
        // Stays without an element if the copy fails. EXPECT is used because ASSERT needs a void
        // function, so after a failure std::get throws and ends the test there.
        AXValue v;
        EXPECT_EQ(desktop.accessibility()->applicationElement(App)->copyAttribute("AXFocusedWindow", v),
                  AXError::success);
        return std::get<AXElementRef>(v);
    }
};

TEST_F(AccessibilityFake, ServesScriptedElementsThroughThePort) {
    Platform::Desktop &platform = desktop;
    ASSERT_EQ(platform.accessibility(), &ax);
    AXElementRef w = focused();
    EXPECT_EQ(w.get(), &window) << "the element the code holds is the one the test scripts";
    EXPECT_TRUE(w->isEqual(*ax.element(App, 7)));
    EXPECT_FALSE(w->isEqual(*ax.applicationElement(App)));

    AXValue v;
    ASSERT_EQ(w->copyAttribute("AXPosition", v), AXError::success);
    EXPECT_EQ(std::get<Point>(v), (Point{100, 50}));
    ASSERT_EQ(w->setAttribute("AXSize", Size{500, 200}), AXError::success);
    ASSERT_EQ(w->copyAttribute("AXSize", v), AXError::success);
    EXPECT_EQ(std::get<Size>(v), (Size{500, 200}));
    EXPECT_EQ(w->copyAttribute("AXNoSuchThing", v), AXError::attributeUnsupported);
    // Refused because no action handler is installed; the next test installs one and the same
    // action succeeds.
    EXPECT_EQ(w->performAction("AXRaise"), AXError::actionUnsupported);
    ASSERT_EQ(w->setAttribute("AXMinimized", true), AXError::success);
    EXPECT_EQ(focused().get(), &window) << "a minimised window stays focused, as on the desktop";
}

// What owners do to writes, and what callers get back: clamps, refusals with their numbers,
// values of the wrong type, attributes without a value.
TEST_F(AccessibilityFake, PoliciesAndErrorNumbers) {
    // The rule gets the value by reference before it is stored and may alter it: a requested 300 x
    // 200 becomes max(300, 700) = 700 wide and keeps its height of 200. get_if yields null for
    // other types, so a bool or a point passes through unchanged.
    window.setRule([](const std::string &name, AXValue &value) {
        if (auto *size = std::get_if<Size>(&value); size && name == "AXSize")
            size->width = std::max(size->width, 700.0);
        return AXError::success;
    });
    window.failWith(FakeAXElement::Call::set, "AXMinimized", AXError::failure);
    int raised = 0;
    window.setActionHandler([&](const std::string &) { return ++raised, AXError::success; });

    AXValue v;
    ASSERT_EQ(window.setAttribute("AXSize", Size{300, 200}), AXError::success);
    ASSERT_EQ(window.copyAttribute("AXSize", v), AXError::success);
    EXPECT_EQ(std::get<Size>(v), (Size{700, 200}));
    // Compared as an int to pin the number itself, which a check against the enumerator would not
    // do.
    EXPECT_EQ(static_cast<int>(window.setAttribute("AXMinimized", true)), -25200);
    EXPECT_EQ(window.performAction("AXRaise"), AXError::success);
    EXPECT_EQ(raised, 1);

    // Scripting with set() skips the call record, so this line has no entry in the list checked at
    // the end.
    window.set("AXPosition", Size{1, 2});
    ASSERT_EQ(window.copyAttribute("AXPosition", v), AXError::success);
    EXPECT_TRUE(std::holds_alternative<Size>(v)) << "a size where a point is expected";
    window.set("AXTitle", std::monostate{});
    EXPECT_EQ(window.copyAttribute("AXTitle", v), AXError::noValue);
    window.failWith(FakeAXElement::Call::copy, "AXFullScreen", AXError::cannotComplete);
    EXPECT_EQ(window.copyAttribute("AXFullScreen", v), AXError::cannotComplete);
    // Scripting success for a call takes the earlier failure away again.
    window.failWith(FakeAXElement::Call::copy, "AXFullScreen", AXError::success);
    EXPECT_EQ(window.copyAttribute("AXFullScreen", v), AXError::success);

    // Refused calls are recorded too: the failed write of AXMinimized and both reads of
    // AXFullScreen are in the list.
    EXPECT_EQ(window.calls(), (std::vector<std::string>{"set AXSize", "copy AXSize", "set AXMinimized",
                                                        "action AXRaise", "copy AXPosition", "copy AXTitle",
                                                        "copy AXFullScreen", "copy AXFullScreen"}));
}

// A late owner: the caller's time-out decides, a write still lands, and 0 means the default.
TEST_F(AccessibilityFake, MessagingTimeOutsAgainstALateOwner) {
    window.setLatency(2.0);
    AXValue v;
    EXPECT_EQ(window.copyAttribute("AXPosition", v), AXError::success) << "within the default 6 s";
    ASSERT_EQ(window.setMessagingTimeout(1.0f), AXError::success);
    // The owner needs 2 s and the caller waits 1 s, so the caller gets an error although the point
    // is stored. An error here does not prove that nothing changed.
    EXPECT_EQ(window.setAttribute("AXPosition", Point{10, 20}), AXError::cannotComplete);
    EXPECT_EQ(std::get<Point>(*window.value("AXPosition")), (Point{10, 20}));
    // Zero removes the window's own limit, so the default set on the next line applies to it: 2 s
    // against 1.5 s fails.
    ASSERT_EQ(window.setMessagingTimeout(0), AXError::success);
    ax.setDefaultMessagingTimeout(1.5);
    EXPECT_EQ(window.copyAttribute("AXPosition", v), AXError::cannotComplete);
    EXPECT_EQ(window.setMessagingTimeout(-1), AXError::illegalArgument);
    // NaN needs its own check, since it compares false with everything and would slip past a test
    // for negative numbers.
    EXPECT_EQ(window.setMessagingTimeout(std::numeric_limits<float>::quiet_NaN()), AXError::illegalArgument);

    const auto &journal = window.journal();
    // One read, one write and one read. Setting a time-out and looking at value() leave no entry,
    // and each entry holds the limit in force when its call was made.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].timeout, 6.0);
    EXPECT_EQ(journal[1].timeout, 1.0);
    EXPECT_EQ(journal[2].timeout, 1.5);
}

TEST_F(AccessibilityFake, UnknownAppsClosedWindowsAndRevokedTrust) {
    AXValue v;
    // An element is handed out even for a process nobody registered; the error comes only when it
    // is used.
    EXPECT_EQ(ax.applicationElement(999)->copyAttribute("AXWindows", v), AXError::cannotComplete);
    EXPECT_EQ(ax.systemWideElement()->copyAttribute("AXFocusedUIElement", v), AXError::cannotComplete);
    ax.closeWindow(App, 7);
    // The reference stays usable after the close: reads report an invalid element, while
    // comparison still works.
    EXPECT_EQ(window.copyAttribute("AXPosition", v), AXError::invalidUIElement);
    EXPECT_TRUE(window.isEqual(window));
    desktop.trust().setTrusted(false);
    EXPECT_EQ(ax.applicationElement(App)->copyAttribute("AXRole", v), AXError::apiDisabled);
}

} // namespace

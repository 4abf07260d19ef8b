#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Pointer/MouseTap.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using PlatformFakes::FakeDesktop;

// A pointer tap as its owner drives it: started again by every health check.
struct PointerTap {
    std::function<void()> start;
    std::function<bool()> isListening;
};

template <typename Tap> PointerTap pointerTap(FakeDesktop &desktop) {
    std::shared_ptr<Tap> tap = Tap::create(desktop);
    return {[tap] { tap->start(); }, [tap] { return tap->isListening(); }};
}

struct PointerTapKind {
    const char *name;
    PointerTap (*make)(FakeDesktop &);

    friend void PrintTo(const PointerTapKind &kind, std::ostream *out) { *out << kind.name; }
};

class PointerTapHealth : public testing::TestWithParam<PointerTapKind> {};

// The system can switch a tap off without a notice reaching it (the notice is lost with a busy
// loop, or the tap was disabled from outside): the next health check finds the tap still valid
// and switches the same tap back on rather than leaving it deaf.
TEST_P(PointerTapHealth, ATapSwitchedOffWithoutANoticeListensAgainAfterTheNextStart) {
    FakeDesktop desktop;
    const PointerTap tap = GetParam().make(desktop);
    tap.start();
    desktop.settle();
    ASSERT_EQ(desktop.events().ownTaps().size(), 1u);
    const auto system = desktop.events().ownTaps().front();
    system->enable(false);
    ASSERT_FALSE(tap.isListening());

    tap.start();
    EXPECT_TRUE(tap.isListening());
    EXPECT_TRUE(system->isEnabled());
    EXPECT_EQ(desktop.events().ownTaps(), std::vector{system});
}

INSTANTIATE_TEST_SUITE_P(EveryPointerTap, PointerTapHealth,
                         testing::Values(PointerTapKind{"MouseTap", pointerTap<Tavrin::MouseTap>},
                                         PointerTapKind{"MouseGestureTap",
                                                        pointerTap<Tavrin::MouseGestureTap>}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

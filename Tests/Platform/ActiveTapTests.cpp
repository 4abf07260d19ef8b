#include "Platform/ActiveTap.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Platform::ActiveTap;
using Calls = std::vector<std::string>;

// However its holder lets a tap go, the desktop stops routing events to the tap before its source
// leaves the loop (an event already routed would wait on a loop that no longer reads it), and the
// tap is invalidated last.
TEST(ActiveTap, ATapLetGoIsDisabledThenDetachedThenInvalidated) {
    const std::vector<std::pair<const char *, std::function<void(std::optional<ActiveTap> &)>>> ways{
        {"removed", [](auto &holder) { holder->remove(); }},
        {"replaced by another", [](auto &holder) { holder->hold(nullptr); }},
        {"assigned over", [](auto &holder) { *holder = ActiveTap(); }},
        {"holder destroyed", [](auto &holder) { holder.reset(); }},
    };
    for (const auto &[way, letGo] : ways) {
        SCOPED_TRACE(way);
        PlatformFakes::FakeDesktop desktop;
        const Platform::Logger log(desktop.logging(), "com.example.tavrin", "tap");
        std::optional<ActiveTap> holder;
        holder.emplace(desktop.tapOrder(), Platform::TapRole::wheel, SystemValues::TapPoint::Session,
                       SystemValues::eventMaskBit(SystemValues::EventType::ScrollWheel), log);
        holder->install([](SystemValues::Event &) { return Platform::TapVerdict::pass; });
        ASSERT_EQ(desktop.events().ownTaps().size(), 1u);
        const auto tap = desktop.events().ownTaps().front();
        const auto installed = tap->calls().size();

        letGo(holder);
        EXPECT_EQ(Calls(tap->calls().begin() + static_cast<std::ptrdiff_t>(installed), tap->calls().end()),
                  (Calls{"disable", "detach", "invalidate"}));
        EXPECT_TRUE(desktop.events().ownTaps().empty());
    }
}

} // namespace

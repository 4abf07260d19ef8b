#include "ShellFixture.h"

#include "Support/WaitFor.h"
#include "Tavrin/Shell/CursorIndicator.h"
#include "Trelkit/Mapping.h"

#include <QPointer>
#include <QWindow>

#include <chrono>
#include <vector>

namespace {

using Tavrin::CursorIndicator;

constexpr std::uintptr_t trackpad = 0x51;

class CursorRing : public ShellFixture {};

// A trackpad mapping's cursor hint flashes a 44-point ring centred on the pointer, as the desktop
// gives it. Two hints 0.2 s apart show one ring at a time: the second replaces the first, the
// first one's timer leaves the second alone, and the second goes half a second after it came.
TEST_F(CursorRing, AMappingsCursorHintFlashesOneRingAtThePointer) {
    const auto hint = [this] { CursorIndicator::show(desktop.displays(), desktop.ownWindows()); };
    desktop.displays().setPointer({400, 300});
    hint();
    const QPointer<QWindow> first = CursorIndicator::ring();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry(), QRect(400 - 22, 300 - 22, 44, 44));
    EXPECT_TRUE(first->flags().testFlag(Qt::WindowTransparentForInput));

    // The pause between the two hints, not a wait for something to happen.
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(200));
    hint();
    const QPointer<QWindow> second = CursorIndicator::ring();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_FALSE(first && first->isVisible());

    ASSERT_TRUE(TestSupport::waitFor([&] { return first.isNull(); }));
    EXPECT_EQ(CursorIndicator::ring(), second.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(TestSupport::waitFor([] { return CursorIndicator::ring() == nullptr; }));
}

// The coordinator hands the trackpad's cursor hint to the ring: a three-finger swipe whose mapping
// asks for the cursor flashes it once the mapping ran.
TEST_F(CursorRing, ATrackpadMappingThatShowsTheCursorFlashesTheRing) {
    desktop.setAutoSettle(true);
    desktop.trust().setTrusted(true);
    desktop.workspace().setFrontmost(desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(4100, "com.example.editor", "Editor")));
    auto model = makeModel();
    auto &dispatch = model->trackpadDispatch();
    dispatch.refresh();
    Trelkit::Mapping shown("*", Trelkit::Gesture{3, Trelkit::Motion::right}, Domvel::Action::newTab);
    shown.showCursor = true;
    Quenlar::TrackpadConfiguration configuration;
    configuration.enabled = true;
    configuration.mappings = {shown};
    model->trackpad().applyConfiguration(configuration);
    const auto fingers = [](double x) {
        return std::vector<Trelkit::Touch>{{1, x, 0.5}, {2, x + 0.1, 0.5}, {3, x + 0.2, 0.5}};
    };
    double time = 20;
    dispatch.receive(trackpad, fingers(0.3), time);
    dispatch.receive(trackpad, fingers(0.6), time += 1.0 / 120);
    dispatch.receive(trackpad, {}, time += 1.0 / 120);
    EXPECT_TRUE(TestSupport::waitFor([] { return CursorIndicator::ring() != nullptr; }))
        << dispatch.feedback();
}

} // namespace

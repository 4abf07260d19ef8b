#include "ShellFixture.h"

#include "Support/WaitFor.h"
#include "Tavrin/Shell/CursorIndicator.h"

#include <QPointer>
#include <QWindow>

#include <chrono>

namespace {

using Tavrin::CursorIndicator;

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

} // namespace

#include "Platform/WholeSecondTicks.h"

#include "Base/Clock.h"

#include <QTimer>

#include <algorithm>

namespace Platform {

void startOnWholeSeconds(QTimer &timer, std::chrono::milliseconds interval) {
    using std::chrono::milliseconds;
    const milliseconds intoSecond(Base::Clock::uptimeNanoseconds() / 1'000'000 % 1000);
    timer.setTimerType(Qt::CoarseTimer);
    timer.setSingleShot(false);
    // Started again on that whole second, the full interval ends on a whole second too.
    QObject::connect(
        &timer, &QTimer::timeout, &timer, [&timer, interval] { timer.start(interval); },
        Qt::SingleShotConnection);
    timer.start(std::max(interval - intoSecond, milliseconds(1)));
}

} // namespace Platform

#pragma once

#include "Platform/Desktop.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <string>

namespace Tavrin {

// How a launch mode's task moves through the session: its pauses, the applications it ends and
// the elements it looks up. What it reads at its start is `VerificationEnvironment`, what it writes
// `VerificationEvidence`, how it ends the process `VerificationEnding`.
class VerificationHarness {
public:
    // Suspends the mode's task for `seconds`, so the taps, actions and timers under test keep
    // running on the main thread meanwhile. Throws `Base::Cancellation` when the task is dropped.
    static QCoro::Task<> pause(double seconds);
    // Suspends the task until `holds` is true (asked every few milliseconds) or `seconds` have
    // passed, and answers whether it held: what a key posted to the desktop does arrives when the
    // machine gets to it, which a busy machine may put off far past any fixed pause.
    static QCoro::Task<bool> until(std::function<bool()> holds, double seconds);

    // Ends an application the mode launched: a polite quit, and a forced one when it has not
    // ended within `grace` seconds (a fixture that stopped answering never takes the polite one).
    static QCoro::Task<> endLaunched(Platform::ApplicationRef application, double grace = 2);

    // The first element, depth first from `element` (at `depth`), whose Accessibility identifier is
    // `identifier`, looking no deeper than `deepest`; null when there is none.
    static Platform::AXElementRef findByIdentifier(const Platform::AXElementRef &element,
                                                   const std::string &identifier, int deepest, int depth = 0);
};

} // namespace Tavrin

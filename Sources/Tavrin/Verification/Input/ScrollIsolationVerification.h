#pragma once

#include "Base/Error.h"
#include "Trelkit/Touch.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Tavrin {

class InputModel;
class Store;

// `--verify --verify-scroll-isolation`: two-finger scrolling is never taken for a tap or any other
// gesture, even when a third finger brushes the trackpad for a moment, and a genuine three-finger
// tap is still recognised afterwards. Synthetic contact frames go straight into the production
// trackpad store (no trackpad needed); a case is quiet when the store still shows the waiting title
// set before the first case, so nothing was recognised and nothing could have been dispatched.
//
// Main thread only; each frame is processed whole before the next is sent.
class ScrollIsolationVerification {
public:
    static constexpr const char *errorDomain = "Tavrin.ScrollIsolation";
    static constexpr const char *waitingTitle = "等待识别";
    static constexpr const char *tapTitle = "三指轻点";
    static constexpr const char *resultFile = "scroll-isolation.json";
    static constexpr const char *environment = "native-app-synthetic-contacts";

    // Stops the store, runs the four cases, photographs the recognition page twice, writes the
    // result file into `path` and prints the result line. Throws the first failing case.
    static QCoro::Task<> run(QWidget &window, InputModel &input, std::string path);

    // A quiet case leaves the waiting title; it joins `passed`, else the case fails (code 1).
    static void checkQuiet(const std::string &caseName, const Store &store, const std::string &waiting,
                           std::vector<std::string> &passed);
};

} // namespace Tavrin

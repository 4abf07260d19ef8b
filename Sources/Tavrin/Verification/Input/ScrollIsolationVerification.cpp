/*
 * Plays four hand-timed contact scenarios into the store's dispatch and judges each by the gesture
 * title the store shows afterwards. They share one store and one rising clock, from 1.00 to 5.5,
 * so a scenario starts in the state the previous one left. The waiting title is set once, before
 * the first scenario, and the tap scenario comes last because it replaces that title. A failed
 * scenario throws, so the result file is written after a full pass and at no other time.
 */
#include "Tavrin/Verification/Input/ScrollIsolationVerification.h"

#include "Base/Files.h"
#include "Base/Json.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Trackpad/Store.h"
#include "Tavrin/Verification/SyntheticTrackpad.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"

#include <array>
#include <iostream>

namespace Tavrin {

namespace {

using Trelkit::Touch;

// Every finger moves by the same amount, from 0.3 to 0.45, so the spacing between the fingers
// stays constant during a scroll.
constexpr double lift = 0.15;
const std::vector<Touch> two{{1, 0.3, 0.3}, {2, 0.6, 0.3}};
const std::vector<Touch> twoMoved{{1, 0.3, 0.3 + lift}, {2, 0.6, 0.3 + lift}};
const std::vector<Touch> three{{1, 0.3, 0.3}, {2, 0.6, 0.3}, {3, 0.8, 0.3}};
const std::vector<Touch> threeMoved{{1, 0.3, 0.3 + lift}, {2, 0.6, 0.3 + lift}, {3, 0.8, 0.3 + lift}};
const std::vector<Touch> lifted;

// `run` picks these by index, so their order must follow the scenarios.
constexpr std::array quietCases{
    "短暂第三触点后双指滑动，抬手不触发轻点",
    "连续两次双指滚动，短暂第三触点不触发任何映射",
    "下一次滚动取消尚未执行的轻点",
};
constexpr const char *tapCase = "抬手后正常三指轻点仍可识别";

class Frames {
public:
    // A test's broken world: the frames never reach the recogniser, as if it never answered.
    explicit Frames(Store &store)
        : store_(store), silent_(VerificationEnvironment::fault("silent-recognizer")) {}
    void send(double time, const std::vector<Touch> &touches) {
        // With the fault on, the title never changes: the quiet cases still pass, and it is the
        // tap case that fails, with code 2.
        if (!silent_)
            store_.dispatch().receive(SyntheticTrackpad::device, touches, time);
    }
    void flush(double time) {
        if (!silent_)
            store_.dispatch().flushPending(time);
    }

private:
    Store &store_;
    bool silent_;
};

} // namespace

void ScrollIsolationVerification::checkQuiet(const std::string &caseName, const Store &store,
                                             const std::string &waiting, std::vector<std::string> &passed) {
    if (store.lastGesture() != waiting)
        throw Base::Error(errorDomain, 1, caseName + "：误识别为 " + store.lastGesture());
    passed.push_back(caseName);
}

QCoro::Task<> ScrollIsolationVerification::run(QWidget &window, InputModel &input, std::string path) {
    auto &store = input.trackpad();
    input.trackpadDispatch().stop();
    input.setModule(InputModel::trackpadModule);
    store.setPage(Store::recognitionPage);
    store.dispatch().setLastGesture(waitingTitle);
    std::vector<std::string> passed;
    Frames frames(store);

    frames.send(1.00, three);
    frames.send(1.02, two);
    frames.send(1.10, twoMoved);
    frames.send(1.20, lifted);
    frames.flush(1.6);
    checkQuiet(quietCases[0], store, waitingTitle, passed);

    // The second scroll starts at 2.25, 0.10 after the first one lifts at 2.15, with no flush
    // between them. In each round the third finger is present in a single frame, at 2.08 and 2.33.
    for (const double start : {2.00, 2.25}) {
        frames.send(start, two);
        frames.send(start + 0.05, twoMoved);
        frames.send(start + 0.08, threeMoved);
        frames.send(start + 0.10, twoMoved);
        frames.send(start + 0.15, lifted);
    }
    frames.flush(2.8);
    checkQuiet(quietCases[1], store, waitingTitle, passed);

    // Two fingers resting: the recognition page shows them and no gesture.
    frames.send(3.0, two);
    frames.send(3.1, twoMoved);
    co_await VerificationHarness::pause(0.2);
    WindowCapture::capture(&window, path + "/scroll-no-gesture.png");

    frames.send(3.2, lifted);
    // Three fingers lift at 4.05 and two land at 4.1 without a flush, so the scroll arrives before
    // the tap has been given time to complete.
    frames.send(4.0, three);
    frames.send(4.05, lifted);
    frames.send(4.1, two);
    frames.send(4.4, twoMoved);
    frames.send(4.45, lifted);
    frames.flush(4.8);
    checkQuiet(quietCases[2], store, waitingTitle, passed);

    // The same three-finger contact, but no scroll follows before the flush at 5.5.
    frames.send(5.0, three);
    frames.send(5.1, lifted);
    frames.flush(5.5);
    if (store.lastGesture() != tapTitle)
        throw Base::Error(errorDomain, 2, "正常三指轻点未恢复");
    passed.push_back(tapCase);

    // No frame since the last pause gave the event loop a turn, so the window needs this one to
    // repaint before the picture.
    co_await VerificationHarness::pause(0.2);
    WindowCapture::capture(&window, path + "/deliberate-tap-recognized.png");
    const nlohmann::json result{{"environment", environment}, {"passed", passed}};
    Base::Files::writeAtomically(path + "/" + resultFile, Base::Json::write(result));
    std::cout << "SCROLL ISOLATION VERIFY PASS: " << passed.size()
              << " native Store scenarios; synthetic contact frames" << '\n'
              << std::flush;
}

} // namespace Tavrin

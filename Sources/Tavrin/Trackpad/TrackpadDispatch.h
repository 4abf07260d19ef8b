#pragma once

#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Platform/Subscription.h"
#include "Quenlar/TrackpadConfiguration.h"
#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Trackpad/TrackpadDeviceMonitor.h"
#include "Trelkit/GestureEngine.h"
#include "Trelkit/Mapping.h"
#include "Trelkit/Touch.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Tavrin {

// The trackpad's run time, from contact frame to action. It connects the multitouch bridge
// (retrying while no device is there), follows devices through the device monitor and wakes, keeps
// one gesture engine per device, reports physical clicks and delayed taps, and dispatches each
// recognised gesture to the mapping resolved for the application in front when the touch began.
// The mappings, the gesture switch and the threshold in force are the store's, handed over with
// every change; the master switch and the Accessibility trust are the input coordinator's.
//
// Threading: main thread only. Frames come from the framework's thread through
// `TrackpadFrameQueue`; only one started dispatch receives them.
class TrackpadDispatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<double, 4> reconnectDelays{2, 5, 15, 30};
    static constexpr double touchPublishInterval = 1.0 / 60;
    static constexpr double minimumFlushDelay = 0.001;
    static constexpr const char *logCategory = "trackpad";

    static constexpr const char *initialLastGesture = "在触控板上试一个手势";
    static constexpr const char *initialFeedback = "识别到的手势会显示在这里";
    static constexpr const char *previewFeedback = "识别成功 · 预览时不执行动作";
    static constexpr const char *pausedFeedback = "识别成功 · 手势映射已暂停";
    static constexpr const char *untrustedFeedback = "请先授予辅助功能权限";
    static constexpr const char *notHereFeedback = "设置窗口内不执行映射";
    static constexpr const char *unmappedFeedback = "当前应用没有匹配的映射";
    static constexpr const char *verificationFeedback = "验证模式 · 不执行系统动作";
    static constexpr const char *fallbackApplicationName = "应用";

    // An `isolated` run (the launch's "--verify") recognises and runs nothing; `runner` is the
    // process's action runner, shared with its other inputs (one of its own when none is given).
    // What the dispatch tells its owner, given at construction; may be empty.
    struct Outputs {
        // A mapping that ran asks for the cursor to be shown.
        std::function<void()> onCursorHint;
    };

    TrackpadDispatch(Platform::Desktop &desktop, bool isolated,
                     std::shared_ptr<ActionRunner> runner = nullptr, Outputs outputs = {},
                     QObject *parent = nullptr);
    ~TrackpadDispatch() override;

    // ---- lifecycle ----
    // Connects the bridge and installs the device monitor, the click monitor and the wake
    // observer. Starting again restarts.
    void start();
    // Stops the bridge, the monitors and the timers. Safe at any time.
    void stop();
    // Reads the Accessibility trust again.
    void refresh();
    // Connects the bridge again now and restarts the series of timed retries.
    void reconnect();
    bool isStarted() const;
    // One contact frame of one device; `time` is the system uptime in seconds.
    void receive(std::uintptr_t device, std::span<const Trelkit::Touch> points, double time);
    // Reports every delayed tap that is due.
    void flushPending(double time);
    // Asks for Accessibility trust and opens its settings pane.
    void permission();

    // ---- what is in force ----
    // The section's mappings, switch and threshold, in one update: the engines are made afresh
    // (a pending tap is dropped).
    void setConfiguration(const Quenlar::TrackpadConfiguration &configuration);
    // The mappings alone: the engines are kept, and a pending tap resolves against the new list.
    void setMappings(std::vector<Trelkit::Mapping> mappings);
    // While previewing (the recognition page) gestures are shown and never run, taps wait for a
    // second one, and the contacts are published as `touches`, from those already resting when it
    // begins; ending it empties them.
    void setPreviewing(bool previewing);
    void setGloballyEnabled(bool enabled) { globallyEnabled_ = enabled; }
    bool trusted() const { return trusted_; }
    void setTrusted(bool trusted);
    bool verification() const { return verification_; }

    // ---- published state ----
    const std::vector<Trelkit::Touch> &touches() const { return touches_; }
    const std::string &lastGesture() const { return lastGesture_; }
    // A title shown until the next gesture is recognised (a check's waiting title).
    void setLastGesture(std::string title);
    const std::string &feedback() const { return feedback_; }
    // Devices started by the bridge; -1 while the multitouch framework is unavailable.
    int devices() const { return devices_; }
    // Engines alive, one per device that sent a frame since the last connect.
    std::size_t engineCount() const { return recognizers_.size(); }

signals:
    void touchesChanged();
    void lastGestureChanged();
    void feedbackChanged();
    void trustedChanged();
    void devicesChanged();

private:
    using Reported = std::vector<std::pair<Trelkit::Gesture, std::optional<pid_t>>>;

    void setFeedback(std::string feedback);
    void publishTouches(std::span<const Trelkit::Touch> points, double time);
    void publishHeldTouches();
    void clearTouches();
    void discardEngines();

    void connectBridge();
    void setDevices(int devices);
    void scheduleReconnectIfNeeded();
    void scheduleGestureFlush(double now);
    void takeFrames();
    void trackTarget(std::uintptr_t device, bool touching, Trelkit::GestureEngine &engine);
    std::optional<pid_t> targetOf(std::uintptr_t device) const;
    void dispatchAll(const Reported &reported);
    bool doubleTapMatters() const;
    void click();
    void dispatch(const Trelkit::Gesture &gesture, std::optional<pid_t> expected);
    bool refuses(const Platform::ApplicationRef &front, std::optional<pid_t> expected);
    void run(const Trelkit::Mapping &mapping, const Platform::ApplicationRef &front);
    double now();

    Platform::Desktop &desktop_;
    const Outputs outputs_;
    Platform::Logger log_;
    std::shared_ptr<ActionRunner> runner_;

    std::vector<Trelkit::Mapping> mappings_;
    bool enabled_ = false;
    double threshold_ = Quenlar::TrackpadConfiguration::defaultThreshold;
    bool previewing_ = false;
    bool globallyEnabled_ = true;
    bool trusted_ = false;
    bool verification_ = false;

    std::vector<Trelkit::Touch> touches_;
    // The contacts of the newest frame, previewed or not.
    std::vector<Trelkit::Touch> resting_;
    std::string lastGesture_ = initialLastGesture;
    std::string feedback_ = initialFeedback;
    int devices_ = 0;

    std::unordered_map<std::uintptr_t, Trelkit::GestureEngine> recognizers_;
    std::unordered_map<std::uintptr_t, pid_t> pendingTargets_;
    std::unordered_set<std::uintptr_t> contactingDevices_;
    double lastTouchPublishTime_ = 0;
    QTimer timer_;        // the pending reconnect
    QTimer gestureTimer_; // the pending-tap flush
    // The newest preview frame, held until the last one shown has stood its interval.
    std::optional<std::vector<Trelkit::Touch>> heldTouches_;
    QTimer touchTimer_;
    Platform::Subscription clickMonitor_;
    Platform::Subscription wakeObserver_;
    std::unique_ptr<TrackpadDeviceMonitor> deviceMonitor_;
    std::unique_ptr<QSocketNotifier> frames_;
    std::size_t reconnectAttempt_ = 0;
};

} // namespace Tavrin

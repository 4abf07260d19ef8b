#pragma once

#include "Base/Uuid.h"
#include "Domvel/Scope.h"
#include "LunketCore/AppScope.h"
#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Platform/Subscription.h"
#include "Quenlar/TrackpadConfiguration.h"
#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Trackpad/LegacyTrackpadFile.h"
#include "Tavrin/Trackpad/TrackpadDeviceMonitor.h"
#include "Trelkit/GestureEngine.h"
#include "Trelkit/Mapping.h"
#include "Trelkit/Touch.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Tavrin {

// The trackpad half of the input system: the mappings and settings the pages edit, and the run
// time from contact frame to action. It connects the multitouch bridge (retrying while no device
// is there), follows devices through the device monitor and wakes, keeps one gesture engine per
// device, reports physical clicks and delayed taps, and dispatches each recognised gesture to the
// mapping resolved for the application in front when the touch began.
//
// Settings: loaded from the older "settings.json" at creation (migrated once) and written back
// once; afterwards every change goes through `onConfigurationChange` (the configuration document).
//
// Threading: main thread only. Frames come from the framework's thread through
// `TrackpadFrameQueue`; only one started store receives them.
class Store : public QObject {
    Q_OBJECT

public:
    static constexpr const char *mappingsPage = "映射";
    static constexpr const char *recognitionPage = "识别";
    static constexpr const char *settingsPage = "设置";
    static constexpr const char *allApplications = Domvel::globalScope;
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
    static constexpr const char *loadFailureText = "设置读取失败，已暂停手势。原文件未覆盖。";
    static constexpr const char *saveFailureText = "保存设置失败：";

    // `arguments` are the process's own ("--verify" selects isolated mode); `runner` the process's
    // action runner, shared with its other inputs (one of its own when none is given).
    Store(Platform::Desktop &desktop, const std::vector<std::string> &arguments,
          std::shared_ptr<ActionRunner> runner = nullptr, QObject *parent = nullptr);
    // The same with the settings in `folder` (an isolated run's own, prepared by its owner).
    Store(Platform::Desktop &desktop, const std::vector<std::string> &arguments, std::filesystem::path folder,
          std::shared_ptr<ActionRunner> runner = nullptr, QObject *parent = nullptr);
    ~Store() override;

    // ---- run time ----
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

    // ---- published state ----
    bool globallyEnabled() const { return globallyEnabled_; }
    void setGloballyEnabled(bool enabled) { globallyEnabled_ = enabled; }
    const std::vector<Trelkit::Mapping> &mappings() const { return mappings_; }
    // Saves; the answer is the save's.
    bool setMappings(std::vector<Trelkit::Mapping> mappings);
    const std::vector<Quenlar::TrackpadScope> &apps() const { return apps_; }
    bool setApps(std::vector<Quenlar::TrackpadScope> apps);
    bool enabled() const { return enabled_; }
    // Discards every engine, then saves.
    bool setEnabled(bool enabled);
    double threshold() const { return threshold_; }
    bool setThreshold(double threshold);
    const std::string &selected() const { return selected_; }
    void setSelected(std::string selected);
    const std::string &page() const { return page_; }
    // Leaving the recognition page empties `touches`.
    void setPage(std::string page);
    const std::vector<Trelkit::Touch> &touches() const { return touches_; }
    const std::string &lastGesture() const { return lastGesture_; }
    // A title shown until the next gesture is recognised (a check's waiting title).
    void setLastGesture(std::string title);
    const std::string &feedback() const { return feedback_; }
    bool trusted() const { return trusted_; }
    void setTrusted(bool trusted);
    // Devices started by the bridge; -1 while the multitouch framework is unavailable.
    int devices() const { return devices_; }
    const std::optional<std::string> &error() const { return error_; }
    // The settings file could not be loaded: nothing is saved until a configuration is adopted.
    bool loadFailed() const { return loadFailed_; }
    bool verification() const { return verification_; }
    const LegacyTrackpadFile &file() const { return file_; }
    // Engines alive, one per device that sent a frame since the last connect.
    std::size_t engineCount() const { return recognizers_.size(); }

    // ---- editing ----
    // Inserts or replaces one mapping; false when refused or when the save failed.
    bool upsert(const Trelkit::Mapping &mapping);
    // Switching one on switches off the others with the same trigger.
    void setEnabled(const Base::Uuid &id, bool enabled);
    // A bundle chosen in a panel or dropped on a scope list, as a file URL; anything but a usable
    // application bundle sets the invalid-application error.
    void addApplication(std::string_view url);
    // Adopts a validated trackpad section and puts it in force at once; saves nothing.
    void applyConfiguration(const Quenlar::TrackpadConfiguration &configuration);
    Quenlar::TrackpadConfiguration portableConfiguration() const;

    // Saves the configuration document; installed by the input coordinator. Its answer is the save's.
    std::function<bool()> onConfigurationChange;
    // A mapping that ran asks for the cursor to be shown.
    std::function<void()> onCursorHint;

    // Where the settings live, decided from the arguments.
    static std::filesystem::path dataFolder(Platform::Paths &paths, const std::vector<std::string> &arguments,
                                            pid_t pid);

signals:
    void mappingsChanged();
    void appsChanged();
    void enabledChanged();
    void thresholdChanged();
    void selectedChanged();
    void pageChanged();
    void touchesChanged();
    void lastGestureChanged();
    void feedbackChanged();
    void trustedChanged();
    void devicesChanged();
    void errorChanged();

private:
    using Reported = std::vector<std::pair<Trelkit::Gesture, std::optional<pid_t>>>;

    void load();
    bool save();
    void setError(std::optional<std::string> error);
    void setFeedback(std::string feedback);
    void publishTouches(std::span<const Trelkit::Touch> points, double time);
    void clearTouches();
    void discardEngines();
    // Puts the mappings, switch and threshold in force in one update.
    void engage();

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
    Platform::Logger log_;
    std::shared_ptr<ActionRunner> runner_;

    bool globallyEnabled_ = true;
    std::vector<Trelkit::Mapping> mappings_;
    std::vector<Quenlar::TrackpadScope> apps_;
    bool enabled_ = false;
    double threshold_ = Quenlar::TrackpadConfiguration::defaultThreshold;
    std::string selected_ = allApplications;
    std::string page_ = mappingsPage;
    std::vector<Trelkit::Touch> touches_;
    std::string lastGesture_ = initialLastGesture;
    std::string feedback_ = initialFeedback;
    bool trusted_ = false;
    int devices_ = 0;
    std::optional<std::string> error_;
    bool loadFailed_ = false;

    std::unordered_map<std::uintptr_t, Trelkit::GestureEngine> recognizers_;
    std::unordered_map<std::uintptr_t, pid_t> pendingTargets_;
    std::unordered_set<std::uintptr_t> contactingDevices_;
    double lastTouchPublishTime_ = 0;
    QTimer timer_;        // the pending reconnect
    QTimer gestureTimer_; // the pending-tap flush
    Platform::Subscription clickMonitor_;
    Platform::Subscription wakeObserver_;
    std::unique_ptr<TrackpadDeviceMonitor> deviceMonitor_;
    std::unique_ptr<QSocketNotifier> frames_;
    std::size_t reconnectAttempt_ = 0;

    LegacyTrackpadFile file_;
    bool verification_ = false;
};

} // namespace Tavrin

#pragma once

#include "Platform/Desktop.h"
#include "Platform/Subscription.h"
#include "Tavrin/BuildIdentifiers.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "VontrelCore/ApplicationSwitcherPresenting.h"
#include "VontrelCore/Runtime/ApplicationSwitcherController.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin {

// The shell's face of the application switcher: owns the panel and the controller, decides
// whether the switcher may run (wanted, trusted, and the standalone switcher not running), steps
// aside while the standalone switcher runs, and publishes what the settings show. Main thread only.
class ApplicationSwitcherModel : public QObject {
    Q_OBJECT

public:
    // The standalone switcher's release and development builds.
    static constexpr const auto &conflictingBundleIdentifiers = BuildIdentifiers::switcherConflicts;
    static constexpr const char *simulatedConflictName = "Fenrask";
    static constexpr const char *simulateConflictOption = "--simulate-fenrask-conflict";
    static constexpr int conflictRecheckMilliseconds = 1000;

    // What the model tells its owner, given at construction; may be empty.
    struct Outputs {
        // Told when the conflict state changed, so the owner re-evaluates the switcher.
        std::function<void()> onAvailabilityChange;
    };

    // `launch` may simulate the conflict (`simulateConflictOption`).
    ApplicationSwitcherModel(Platform::Desktop &desktop,
                             std::unique_ptr<VontrelCore::ApplicationSwitcherPresenting> panel,
                             const LaunchOptions &launch, Outputs outputs = {}, QObject *parent = nullptr);
    ~ApplicationSwitcherModel() override;

    void start();
    void stop();
    void refreshConflictStatus();
    void refreshRuntimeState();

    void setDesiredEnabled(bool on) { desiredEnabled_ = on; }
    // Announced: the status line names the missing trust.
    void setTrusted(bool on);
    void setSecureInputActive(bool on);

    VontrelCore::ApplicationSwitcherController &switcher() { return *switcher_; }
    VontrelCore::ApplicationSwitcherPresenting &panel() { return *panel_; }
    const std::optional<VontrelCore::SwitchSession> &session() const { return session_; }
    const std::optional<std::string> &conflictName() const { return conflictName_; }
    bool secureInputActive() const { return secureInputActive_; }
    bool runtimeEnabled() const { return runtimeEnabled_; }
    const std::string &lastResult() const { return lastResult_; }
    std::string statusTitle() const;
    // Pages write it too (the preview's outcome).
    void setLastResult(std::string text);

signals:
    void sessionChanged();
    void conflictNameChanged();
    void secureInputActiveChanged();
    void runtimeEnabledChanged();
    void trustedChanged();
    void lastResultChanged();

private:
    std::optional<std::string> detectConflict();
    static bool isStandaloneSwitcher(const Platform::RunningApplication &application);
    void scheduleConflictRecheck(bool conflict);

    Platform::Desktop &desktop_;
    const Outputs outputs_;
    std::unique_ptr<VontrelCore::ApplicationSwitcherPresenting> panel_;
    std::unique_ptr<VontrelCore::ApplicationSwitcherController> switcher_;
    bool simulateConflict_;
    std::optional<VontrelCore::SwitchSession> session_;
    std::optional<std::string> conflictName_;
    bool secureInputActive_ = false;
    bool runtimeEnabled_ = false;
    std::string lastResult_;
    std::vector<Platform::Subscription> observers_;
    QTimer conflictRecheck_;
    bool desiredEnabled_ = false;
    bool trusted_ = false;
};

} // namespace Tavrin

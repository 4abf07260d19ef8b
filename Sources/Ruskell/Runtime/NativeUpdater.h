#pragma once

#include "Platform/Desktop.h"
#include "Ruskell/NativeUpdateConfiguration.h"
#include "Ruskell/NativeUpdateManifest.h"
#include "Ruskell/NativeUpdatePrompt.h"
#include "Ruskell/NativeUpdateState.h"
#include "Ruskell/Runtime/NativeUpdateAlertPresenter.h"
#include "Ruskell/Runtime/NativeUpdateInstaller.h"
#include "Ruskell/Runtime/NativeUpdateSchedule.h"
#include "Ruskell/Runtime/NativeUpdateStagingFolder.h"
#include "Ruskell/Runtime/NativeUpdateTransfer.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>

namespace Ruskell {

// The self-updater's controller: checks the release manifest, offers a newer build, downloads and
// prepares it, and hands over to the staged build's helper. One per process, on the main thread.
// Every text it shows goes through the updater's language; it speaks only through prompts.
class NativeUpdater : public QObject {
    Q_OBJECT
public:
    using Languages = NativeUpdatePrompt::Languages;
    using PromptPresenter = std::function<void(const NativeUpdatePrompt &, std::function<void(bool)>)>;
    // Seconds since 1970; the wall clock unless a test gives its own.
    using WallClock = std::function<double()>;

    // `userDefaults` is the store of the automatic switch and of the prompt memory (the
    // application gives its standard domain, where both belong).
    // `schedule` and `wallClock` default to Qt timers and the system's clock.
    NativeUpdater(NativeUpdateConfiguration configuration, Platform::Desktop &desktop,
                  Platform::UserDefaults &userDefaults, std::shared_ptr<NativeUpdateSchedule> schedule = {},
                  WallClock wallClock = {});
    ~NativeUpdater() override;

    // Installs the updater's language from the main bundle: English unless its Info.plist declares
    // "CFBundleLocalizations", else the user's languages (the declared list after them). Once at
    // start, before any updater text is made.
    static void adoptMainBundleLanguage(Platform::Desktop &desktop);

    const NativeUpdateState &state() const { return state_; }
    bool isRestarting() const { return isRestarting_; }
    bool automaticallyChecksForUpdates() const { return automaticallyChecks_; }
    const std::optional<NativeUpdateManifest> &availableManifest() const { return availableManifest_; }
    const std::optional<std::filesystem::path> &stagedApplication() const { return stagedApplication_; }
    const NativeUpdateConfiguration &configuration() const { return configuration_; }

    // What a killed earlier run left: staging folders nobody holds, and a swap of the running
    // bundle stopped half-way. Once at a normal start; the work runs on a worker thread.
    QFuture<void> cleanUpEarlierRuns();

    // Called once after launch (not in the verification modes): from now on the switch schedules
    // a check 4 s later and then every six hours.
    void startAutomaticChecks();
    void setAutomaticallyChecksForUpdates(bool enabled);
    void checkForUpdates(bool manual);
    // The settings page's button: restart when ready, download what is available, else check.
    void performPrimaryAction();

    std::string statusText() const;
    std::string actionTitle() const;
    bool actionDisabled() const;

    // Hooks a host may set; this program sets none of them.
    PromptPresenter promptPresenter;
    Languages preferredLanguages;
    std::function<QCoro::Task<void>()> prepareForRestart;
    std::function<void()> restartPreparationDidFail;
    // Ends the application through its ordinary termination path once the helper runs; by default
    // the Qt event loop is asked to quit.
    std::function<void()> terminate;

    static constexpr std::chrono::seconds firstCheckDelay{4};
    static constexpr std::chrono::hours checkInterval{6};

signals:
    void stateChanged();
    void automaticallyChecksForUpdatesChanged();
    void isRestartingChanged();
    // Bytes of the archive received so far, and its size (-1 while unknown).
    void downloadProgress(qint64 received, qint64 total);

private:
    QCoro::Task<void> check(bool manual);
    void finishCheck(const NativeUpdateManifest &manifest, bool manual);
    void setState(NativeUpdateState state);
    void refreshAutomaticChecks();
    void download(const NativeUpdateManifest &manifest);
    QCoro::Task<void> downloadAndPrepare(NativeUpdateManifest manifest);
    void restartAndInstall();
    QCoro::Task<void> restart();
    void setRestarting(bool restarting);
    void presentAvailable(const NativeUpdateManifest &manifest);
    void presentReady(const NativeUpdateManifest &manifest);
    void present(const NativeUpdatePrompt &prompt, Platform::AlertStyle style,
                 std::function<void(bool)> answer, std::function<void()> notShown = {});
    void presentMessage(const std::string &message, Platform::AlertStyle style);
    std::string copy(std::string_view source) const;
    std::string promptKey(std::int64_t build) const;
    std::string switchKey() const;
    std::int64_t runningBuild();

    NativeUpdateConfiguration configuration_;
    Platform::Desktop &desktop_;
    Platform::UserDefaults &userDefaults_;
    WallClock wallClock_;
    std::shared_ptr<NativeUpdateSchedule> schedule_;
    NativeUpdateTransfer transfer_;
    NativeUpdateInstaller installer_;
    NativeUpdateAlertPresenter defaultPresenter_;
    NativeUpdateState state_;
    bool automaticallyChecks_ = false;
    bool isRestarting_ = false;
    bool requestInFlight_ = false;
    bool automaticChecksRequested_ = false;
    std::unique_ptr<NativeUpdateSchedule::Handle> firstCheck_;
    std::unique_ptr<NativeUpdateSchedule::Handle> timer_;
    std::optional<NativeUpdateManifest> availableManifest_;
    std::optional<std::filesystem::path> stagedApplication_;
    NativeUpdateStagingFolder staging_; // the staged application's, until the helper takes it over
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Ruskell

/*
 * Drives an update from check to restart and publishes its progress as one state plus signals. A
 * timer or the user starts checkForUpdates(); a newer manifest leads to an offer, an accepted
 * offer to download(), and a prepared bundle to restartAndInstall(). requestInFlight_ is shared by
 * checks and downloads, so one of them runs at a time, and isRestarting_ blocks new checks and the
 * primary action during a restart. Network work runs in coroutines that are started without being
 * awaited, so they turn their own exceptions into a failed state. staging_ owns the folder that
 * stagedApplication_ points into, and the two are replaced together.
 */
#include "Ruskell/Runtime/NativeUpdater.h"

#include "Base/Text.h"
#include "Base/Url.h"
#include "Ruskell/NativeUpdatePolicy.h"
#include "Ruskell/Runtime/NativeUpdateHelper.h"
#include "Ruskell/Runtime/NativeUpdateTimerSchedule.h"
#include "Ruskell/UpdaterCopy.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

namespace Ruskell {
namespace {

constexpr double promptInterval = 86400; // seconds between automatic prompts for one build

// Archives may come from the allowed hosts; the manifest itself from its configured host too.
std::set<std::string> transferHosts(const NativeUpdateConfiguration &configuration) {
    std::set<std::string> hosts = configuration.allowedDownloadHosts;
    // An address that does not parse adds no host, and the transfer then refuses the manifest
    // unless its host is allowed already.
    if (const auto url = Base::Url::parse(configuration.manifestURL); url && url->host)
        hosts.insert(*url->host);
    return hosts;
}

// An attempt's folder holds an archive and an unpacked bundle: removing it takes a while, so never
// on the main thread. It stays held until it is gone.
void discard(NativeUpdateStagingFolder folder) {
    // Assigning an empty holder inside the task releases the folder on the worker thread. An empty
    // holder is not worth a task.
    if (!folder.path().empty())
        static_cast<void>(QtConcurrent::run([folder = std::move(folder)]() mutable { folder = {}; }));
}

// Wall-clock time and not a steady clock, because the prompt times are stored and compared across
// runs of the program.
double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The whole text must be a number: "41" gives 41, while "41.0", an empty text and an overflowing
// one give 0.
std::int64_t decimal(const std::string &text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace

// transferHosts() is given the member configuration_, because the parameter has been moved from by
// then.
NativeUpdater::NativeUpdater(NativeUpdateConfiguration configuration, Platform::Desktop &desktop,
                             Platform::UserDefaults &userDefaults,
                             std::shared_ptr<NativeUpdateSchedule> schedule, WallClock wallClock)
    : configuration_(std::move(configuration)), desktop_(desktop), userDefaults_(userDefaults),
      wallClock_(wallClock ? std::move(wallClock) : WallClock(systemSeconds)),
      schedule_(schedule ? std::move(schedule) : std::make_shared<NativeUpdateTimerSchedule>()),
      transfer_(desktop.networkSettings(), transferHosts(configuration_)),
      installer_(desktop.tools(), desktop.bundles()), defaultPresenter_(desktop.alerts()) {
    automaticallyChecks_ = userDefaults_.boolean(switchKey());
}

void NativeUpdater::adoptMainBundleLanguage(Platform::Desktop &desktop) {
    const auto bundle = desktop.bundles().mainBundle();
    const auto *declared = bundle ? bundle->info.find("CFBundleLocalizations") : nullptr;
    const auto *list = declared ? declared->get<SystemValues::PlistValue::Array>() : nullptr;
    // The declared list is taken whole or not at all: one entry that is not a string counts as no
    // declaration.
    if (!list ||
        !std::ranges::all_of(*list, [](const auto &item) { return item.template is<std::string>(); })) {
        UpdaterLanguage::setMainBundle(false, {});
        return;
    }
    // The user's order picks among what the bundle declares; the declared list, development
    // language first, answers for a user whose languages it has none of.
    auto preferred = desktop.settings().preferredLanguages();
    for (const auto &item : *list)
        preferred.push_back(*item.template get<std::string>());
    UpdaterLanguage::setMainBundle(true, preferred);
}

// The coroutines for checking and downloading, and the prompts' answers, hold this shared flag and
// test it before they touch the updater again. Clearing it here turns their late return into a
// quiet end.
NativeUpdater::~NativeUpdater() {
    *alive_ = false;
}

std::string NativeUpdater::copy(std::string_view source) const {
    return updaterCopy(source, preferredLanguages);
}

// The build is part of the key, so the day's pause after one build's prompt does not hold back the
// prompt for the next build.
std::string NativeUpdater::promptKey(std::int64_t build) const {
    return "NativeUpdater." + configuration_.product + ".prompt." + std::to_string(build);
}

// "CFBundleVersion" of the running bundle; 0 when absent or not a decimal number.
std::int64_t NativeUpdater::runningBuild() {
    const auto bundle = desktop_.bundles().mainBundle();
    const auto build = bundle ? bundle->infoString("CFBundleVersion") : std::nullopt;
    return build ? decimal(*build) : 0;
}

void NativeUpdater::setState(NativeUpdateState state) {
    // An equal state emits nothing, so listeners hear of real changes.
    if (state == state_)
        return;
    state_ = std::move(state);
    emit stateChanged();
}

std::string NativeUpdater::statusText() const {
    return state_.statusText(isRestarting_, configuration_.isEnabled, automaticallyChecks_,
                             preferredLanguages);
}

std::string NativeUpdater::actionTitle() const {
    return state_.actionTitle(preferredLanguages);
}

bool NativeUpdater::actionDisabled() const {
    return state_.actionDisabled(isRestarting_);
}

std::string NativeUpdater::switchKey() const {
    return "NativeUpdater." + configuration_.product + ".automaticallyChecksForUpdates";
}

// Reads the desktop services here, on the calling thread, and gives the worker copies, so the task
// does not depend on the updater's lifetime. Outside an .app bundle there is nothing to recover
// and the task just sweeps.
QFuture<void> NativeUpdater::cleanUpEarlierRuns() {
    const auto running = desktop_.bundles().mainBundle();
    std::optional<std::filesystem::path> bundle;
    if (running && running->path.ends_with(".app"))
        bundle = desktop_.systemPaths().resolve(running->path);
    return QtConcurrent::run(
        [temporary = desktop_.paths().temporary(), configuration = configuration_, bundle] {
            NativeUpdateStagingFolder::sweep(temporary, configuration);
            if (bundle)
                NativeUpdateHelper::recoverInterruptedReplacement(*bundle);
        });
}

void NativeUpdater::startAutomaticChecks() {
    automaticChecksRequested_ = true;
    refreshAutomaticChecks();
}

// Stores the choice, tells listeners and then rebuilds the timers, so switching off cancels
// pending checks at once.
void NativeUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    if (enabled == automaticallyChecks_)
        return;
    automaticallyChecks_ = enabled;
    userDefaults_.set(switchKey(), SystemValues::PlistValue(enabled));
    emit automaticallyChecksForUpdatesChanged();
    refreshAutomaticChecks();
}

// The first check 4 s from now, then every six hours counted from now too.
void NativeUpdater::refreshAutomaticChecks() {
    // Dropping the handles cancels the earlier schedule, so a repeated call does not leave two
    // sets of timers. The callbacks capture this without the liveness flag, since the handles are
    // the updater's own.
    firstCheck_.reset();
    timer_.reset();
    if (!configuration_.isEnabled || !automaticChecksRequested_ || !automaticallyChecks_)
        return;
    firstCheck_ = schedule_->schedule(firstCheckDelay, false, [this] { checkForUpdates(false); });
    timer_ = schedule_->schedule(checkInterval, true, [this] { checkForUpdates(false); });
}

// One button serves all states: it installs when an update is ready, downloads when one is
// available and otherwise starts a manual check. During a check or download that last branch has
// no effect, because checkForUpdates() returns while a request is in flight.
void NativeUpdater::performPrimaryAction() {
    if (isRestarting_)
        return;
    if (state_.kind == NativeUpdateState::Kind::ready)
        restartAndInstall();
    else if (state_.kind == NativeUpdateState::Kind::available) {
        if (availableManifest_)
            download(*availableManifest_);
    } else
        checkForUpdates(true);
}

void NativeUpdater::checkForUpdates(bool manual) {
    if (isRestarting_)
        return;
    // A disabled configuration is explained to a user who asked; a check that is not manual stays
    // silent.
    if (!configuration_.isEnabled) {
        if (manual)
            presentMessage(copy("开发版不检查正式更新。"), Platform::AlertStyle::informational);
        return;
    }
    // Set before the coroutine starts and cleared when it resumes, so a timer firing during a
    // manual check or a download does nothing.
    if (requestInFlight_)
        return;
    requestInFlight_ = true;
    setState({NativeUpdateState::Kind::checking, {}});
    check(manual);
}

// Fetches, decodes and validates the manifest; a failure in any of the three ends in the same
// message.
QCoro::Task<void> NativeUpdater::check(bool manual) {
    const auto alive = alive_;
    std::optional<NativeUpdateManifest> manifest;
    std::string failure;
    try {
        const std::string body = co_await transfer_.fetchManifest(configuration_.manifestURL);
        manifest = NativeUpdateManifest::decode(body);
        NativeUpdatePolicy::validate(*manifest, configuration_);
    } catch (const std::exception &error) {
        failure = error.what();
    }
    // This test must come before the first use of a member, as the updater may have been destroyed
    // during the await.
    if (!*alive)
        co_return;
    requestInFlight_ = false;
    if (failure.empty()) {
        finishCheck(*manifest, manual);
        co_return;
    }
    const std::string message = fillPlaceholders(copy("检查更新失败：%@"), {Base::Text::shownLine(failure)});
    setState({NativeUpdateState::Kind::failed, message});
    // A failed automatic check changes the status line without opening an alert.
    if (manual)
        presentMessage(message, Platform::AlertStyle::warning);
}

void NativeUpdater::finishCheck(const NativeUpdateManifest &manifest, bool manual) {
    if (!NativeUpdatePolicy::isNewer(manifest, runningBuild())) {
        setState({NativeUpdateState::Kind::current, {}});
        if (manual)
            presentMessage(fillPlaceholders(copy("%@ 已经是最新版本。"), {configuration_.appName}),
                           Platform::AlertStyle::informational);
        return;
    }
    // Kept so that the primary action can download later, even when no prompt is shown now or the
    // user declines it.
    availableManifest_ = manifest;
    setState({NativeUpdateState::Kind::available, manifest.version});
    const double lastPrompt = userDefaults_.real(promptKey(manifest.build));
    // With checks every 21600 seconds, those 21600, 43200 and 64800 seconds after a prompt stay
    // silent, and one at 86400 prompts again. A manual check skips the wait.
    if (manual || (automaticallyChecks_ && wallClock_() - lastPrompt >= promptInterval))
        presentAvailable(manifest);
}

void NativeUpdater::presentAvailable(const NativeUpdateManifest &manifest) {
    // The time is stored before the prompt appears, so a prompt left unanswered counts as well.
    // Manual prompts also restart the day.
    userDefaults_.set(promptKey(manifest.build), SystemValues::PlistValue(wallClock_()));
    present(
        NativeUpdatePrompt::available(manifest, configuration_.appName, preferredLanguages),
        Platform::AlertStyle::informational,
        [this, alive = alive_, manifest](bool accepted) {
            if (accepted && *alive)
                download(manifest);
        },
        // An offer nobody saw is still an offer: the status line says so, and nothing downloads.
        [this, alive = alive_, version = manifest.version] {
            // The state is tested again because the user may have started the download from the
            // button meanwhile, and that progress must not be overwritten.
            if (*alive && state_.kind == NativeUpdateState::Kind::available)
                setState({NativeUpdateState::Kind::failed,
                          fillPlaceholders(copy("发现新版本 %@，但无法显示更新提示。"), {version})});
        });
}

// Declining leaves the state at ready, so the primary action can still install later.
void NativeUpdater::presentReady(const NativeUpdateManifest &manifest) {
    present(NativeUpdatePrompt::ready(manifest, configuration_.appName, preferredLanguages),
            Platform::AlertStyle::informational, [this, alive = alive_](bool accepted) {
                if (accepted && *alive)
                    restartAndInstall();
            });
}

void NativeUpdater::download(const NativeUpdateManifest &manifest) {
    if (requestInFlight_)
        return;
    requestInFlight_ = true;
    setState({NativeUpdateState::Kind::downloading, manifest.version});
    // The coroutine copies the manifest, because the reference may point into a prompt's answer
    // that is gone by the first suspension.
    downloadAndPrepare(manifest);
}

// The holder is declared outside the try so that it survives a failure and can be passed to
// discard(), which removes the folder away from the main thread. On success it moves into
// staging_.
QCoro::Task<void> NativeUpdater::downloadAndPrepare(NativeUpdateManifest manifest) {
    const auto alive = alive_;
    std::optional<std::filesystem::path> staged;
    std::string failure;
    // Removed when this attempt ends, whatever its outcome, unless the staged bundle is kept.
    NativeUpdateStagingFolder staging;
    try {
        staging = NativeUpdateStagingFolder::create(desktop_.paths().temporary(), configuration_);
        // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries
        // twice, which freed the updater's liveness flag under its own feet.
        std::filesystem::path archive = staging.path() / "update.zip";
        NativeUpdateTransfer::Progress progress = [this, alive](std::int64_t received, std::int64_t total) {
            if (*alive)
                emit downloadProgress(received, total);
        };
        // prepare() looks for the name "update.zip" in the same folder, so the two names must stay
        // equal.
        co_await transfer_.download(manifest.downloadURL, std::move(archive), std::move(progress));
        staged = co_await installer_.prepare(staging.path(), manifest, configuration_);
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!*alive)
        co_return;
    requestInFlight_ = false;
    if (!staged) {
        discard(std::move(staging));
        const std::string message =
            fillPlaceholders(copy("下载更新失败：%@"), {Base::Text::shownLine(failure)});
        setState({NativeUpdateState::Kind::failed, message});
        presentMessage(message, Platform::AlertStyle::warning);
        co_return;
    }
    stagedApplication_ = staged;
    // The new folder takes the place of an earlier attempt's, whose removal goes to a worker
    // thread. stagedApplication_ already points into the new one.
    discard(std::exchange(staging_, std::move(staging)));
    setState({NativeUpdateState::Kind::ready, manifest.version});
    presentReady(manifest);
}

void NativeUpdater::setRestarting(bool restarting) {
    if (restarting == isRestarting_)
        return;
    isRestarting_ = restarting;
    emit isRestartingChanged();
}

void NativeUpdater::restartAndInstall() {
    if (!stagedApplication_ || isRestarting_)
        return;
    // Set before the coroutine starts, so a second click while prepareForRestart is still waiting
    // returns at the guard above.
    setRestarting(true);
    restart();
}

// Runs the caller's preparation, starts the helper and then ends the program. The helper is
// started last because it acts on a process that is about to quit, so everything that can refuse
// comes first.
QCoro::Task<void> NativeUpdater::restart() {
    std::string failure;
    try {
        if (prepareForRestart)
            co_await prepareForRestart();
        // A development build runs outside any bundle: there is nothing the helper could replace.
        const auto running = desktop_.bundles().mainBundle();
        if (!running || !running->path.ends_with(".app"))
            throw Base::Error(std::string(NativeUpdateInstaller::Failure::errorDomain), 4,
                              "当前程序不在应用程序包中运行。");
        installer_.launchHelper(*stagedApplication_, desktop_.systemPaths().resolve(running->path));
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (failure.empty()) {
        // Must come before the program ends: otherwise the holder's destructor would delete the
        // folder the helper is running from.
        staging_.handOver(); // the helper runs from it and removes it
        // Queued, so that the coroutine has returned before the program begins to shut down.
        // isRestarting_ stays true, which keeps new checks from starting until then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [terminate = terminate] { terminate ? terminate() : QCoreApplication::quit(); },
            Qt::QueuedConnection);
        co_return;
    }
    // Lets the caller undo its preparation. It is also called when prepareForRestart itself threw,
    // so it must cope with a preparation that is half done.
    if (restartPreparationDidFail)
        restartPreparationDidFail();
    // The staged bundle and its folder are kept, but the state becomes failed, so the primary
    // action next starts a new check.
    setRestarting(false);
    const std::string message = fillPlaceholders(copy("无法启动更新：%@"), {Base::Text::shownLine(failure)});
    setState({NativeUpdateState::Kind::failed, message});
    presentMessage(message, Platform::AlertStyle::warning);
}

// A promptPresenter set by the caller replaces the default alerts. It receives neither the style
// nor notShown, so the fallback for an offer that could not be shown belongs to the default
// presenter.
void NativeUpdater::present(const NativeUpdatePrompt &prompt, Platform::AlertStyle style,
                            std::function<void(bool)> answer, std::function<void()> notShown) {
    if (promptPresenter)
        promptPresenter(prompt, std::move(answer));
    else
        defaultPresenter_.present(prompt, style, std::move(answer), std::move(notShown));
}

void NativeUpdater::presentMessage(const std::string &message, Platform::AlertStyle style) {
    // A message needs no decision, so its answer is ignored.
    present(NativeUpdatePrompt::message(message, preferredLanguages), style, [](bool) {});
}

} // namespace Ruskell

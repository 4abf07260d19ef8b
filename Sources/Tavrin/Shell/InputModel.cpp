#include "Tavrin/Shell/InputModel.h"

#include "Base/Json.h"
#include "LunketCore/SettingsFile.h"
#include "Tavrin/Keyboard/VirtualKeyboard.h"
#include "Tavrin/Shell/AccentColor.h"
#include "Tavrin/Shell/CursorIndicator.h"
#include "Tavrin/Shell/InputModelTapOutputs.h"
#include "Tavrin/Storage/ConfigurationMigration.h"
#include "VontrelCore/Panel/SwitcherPanel.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace Tavrin {

namespace {

std::function<void(const std::string &)> standardErrorOr(std::function<void(const std::string &)> writer) {
    if (writer)
        return writer;
    return [](const std::string &text) { std::cerr << text << std::flush; };
}

// The failure text of a Caps Lock task, run to its end on a nested event loop. QCoro's own
// `waitFor` never returns from a task that throws, so the task's failure is caught inside.
std::optional<std::string> failureOf(QCoro::Task<void> task) {
    auto caught = [](QCoro::Task<void> task) -> QCoro::Task<std::optional<std::string>> {
        try {
            co_await std::move(task);
        } catch (const std::exception &error) {
            co_return error.what();
        }
        co_return std::nullopt;
    };
    return QCoro::waitFor(caught(std::move(task)));
}

} // namespace

std::unique_ptr<ApplicationSwitcherModel>
InputModel::makeSwitcherModel(Platform::Desktop &desktop, const LaunchOptions &launch,
                              ApplicationSwitcherModel::Outputs outputs) {
    auto panel = std::make_unique<VontrelCore::SwitcherPanel>("Tavrin 应用切换器", accentColor, true);
    panel->followSpaces(desktop.workspace());
    panel->checkOnScreenWith(desktop.windowList());
    panel->locatePointerWith(&desktop.displays());
    panel->setLevelsWith(desktop.ownWindows());
    return std::make_unique<ApplicationSwitcherModel>(desktop, std::move(panel), launch, std::move(outputs));
}

InputModel::InputModel(Platform::Desktop &desktop, const LaunchOptions &launch, Options options,
                       QObject *parent)
    : QObject(parent), desktop_(desktop), options_(std::move(options)) {
    options_.standardError = standardErrorOr(std::move(options_.standardError));
    QPointer<InputModel> self(this);
    // A conflict that comes or goes changes what runs, not the document.
    appSwitcher_ = makeSwitcherModel(desktop_, launch, {.onAvailabilityChange = [self] {
                                         if (self)
                                             self->engage();
                                     }});
    mouse_ = MouseTap::create(desktop_, {.onInput = [self](const std::string &text) {
                                  if (self)
                                      self->setFeedback(text);
                              }});
    functionDiagnostics_ =
        std::make_shared<FunctionInputDiagnostics>(desktop_.hid(), VirtualKeyboard::productName);
    isolated_ = launch.has(LaunchOptions::isolated);
    if (isolated_) {
        isolatedData_.emplace(desktop_.paths().temporary() / ("tavrin-input-" + std::to_string(::getpid())));
        isolatedTrackpad_.emplace(Store::dataFolder(desktop_.paths(), true, ::getpid()));
    }
    dataFolder_ = isolated_ ? isolatedData_->path() : desktop_.paths().applicationSupport() / "Tavrin";
    file_ = dataFolder_ / "input.json";
    caps_ = std::make_unique<CapsRemapper>(desktop_, dataFolder_, options_.capsCommand);
    capsRequests_ = std::make_unique<CapsRequests>(
        *caps_, CapsRequests::Outputs{.onRun = [self](bool enabled, std::optional<std::string> failure) {
            if (!self)
                return;
            if (!failure && enabled && self->caps_->heldElsewhere())
                failure = capsHeldElsewhereMessage;
            // A paused program's message stands over a mapping given back without a failure.
            if (failure || !self->failedLoad_)
                self->setError(std::move(failure));
            self->setCapsActive(self->caps_->active());
        }});
    // The older folders are copied before any store reads its file: a store built first would seed
    // the document with its defaults, and its copied file would never be read again.
    std::optional<std::string> migrationError;
    if (!isolated_) {
        try {
            ConfigurationMigration::prepare(desktop_.paths().applicationSupport());
        } catch (const std::exception &error) {
            migrationError = std::string(migrationFailedPrefix) + error.what();
        }
    }
    actions_ = std::make_shared<ActionRunner>(desktop_);
    // The models save through the configuration document, which is made last (`createStorage`):
    // it seeds itself from what they loaded.
    const auto save = [self] { return self && self->save(); };
    MouseGestureStore::Outputs gestures;
    gestures.onConfigurationChange = save;
    // A recorder of the settings window takes the button presses (and keeps them for the window)
    // while it records and the program is in front, as it takes the keys (`keyboardOutputs`).
    gestures.isRecordingShortcut = InputModelTapOutputs::recording;
    mouseGestures_ =
        std::make_unique<MouseGestureStore>(desktop_, dataFolder_, actions_, std::move(gestures));
    options_.keyboardTap.runner = actions_;
    AppModel::Outputs keyboard;
    keyboard.onConfigurationChange = save;
    keyboard.onPermissionChange = [self](bool trusted) {
        if (self)
            self->refreshAppSwitcherAvailability(trusted);
    };
    keyboard_ = std::make_unique<AppModel>(desktop_, launch, std::move(keyboard), keyboardOutputs(),
                                           options_.keyboardTap, nullptr,
                                           isolated_ ? dataFolder_ : std::filesystem::path());
    trackpadDispatch_ = std::make_unique<TrackpadDispatch>(
        desktop_, isolated_, actions_, TrackpadDispatch::Outputs{.onCursorHint = [&desktop = desktop_] {
            CursorIndicator::show(desktop.displays(), desktop.ownWindows());
        }});
    const Store::Outputs trackpad{.onConfigurationChange = save};
    trackpad_ = isolated_ ? std::make_unique<Store>(desktop_, *trackpadDispatch_, true,
                                                    isolatedTrackpad_->path(), trackpad)
                          : std::make_unique<Store>(desktop_, *trackpadDispatch_, false, trackpad);
    switcherInput_ =
        std::make_unique<ApplicationSwitcherInput>(desktop_, *appSwitcher_, keyboard_->sharedKeyboard());
    if (migrationError) {
        setError(migrationError);
        failedLoad_ = true;
    }
    readPreferencesFile();
    if (!isolated_) {
        if (auto failure = failureOf(caps_->recover())) {
            setError(std::move(failure));
            failedLoad_ = true;
        }
    }
    createStorage();
}

// A Caps Lock run still in flight holds the remapper; it ends before the remapper goes. The
// engines' outputs hold this model weakly, so one that outlives it (a tap shared with a task)
// calls nothing here.
InputModel::~InputModel() {
    capsRequests_->wait();
    switcherInput_.reset();
}

// A file that cannot be looked at is not missing: it fails like an unreadable one.
void InputModel::readPreferencesFile() {
    try {
        const auto bytes = LunketCore::SettingsFile::read(file_);
        if (!bytes)
            return;
        auto read = LunketCore::InputPreferences::fromJson(Base::Json::Reader(Base::Json::parse(*bytes)));
        read.speed = std::clamp(read.speed, 0.2, 3.0);
        read.smoothing = std::clamp(read.smoothing, 0.0, 1.0);
        // Nothing is engaged or saved yet: the document, read or seeded next, decides both.
        preferences_ = read;
    } catch (const std::exception &error) {
        setError(std::string(preferencesReadFailedPrefix) + error.what());
        failedLoad_ = true;
    }
}

KeyboardTap::Outputs InputModel::keyboardOutputs() {
    QPointer<InputModel> self(this);
    auto tap = InputModelTapOutputs::make(
        [self](const std::string &text) {
            if (!self)
                return;
            self->setFeedback(text);
            emit self->keyboardReported();
        },
        *appSwitcher_, functionDiagnostics_);
    if (options_.keyboardOutputs)
        options_.keyboardOutputs(tap);
    return tap;
}

void InputModel::createStorage() {
    const auto bundleIdentifier = desktop_.workspace().ownBundleIdentifier().value_or("Tavrin");
    QPointer<InputModel> self(this);
    configurationStorage_ = std::make_unique<ConfigurationStorage>(
        ConfigurationStorage::portsOf(desktop_, bundleIdentifier), dataFolder_, isolated_, std::nullopt,
        ConfigurationStorage::Outputs{.onApply =
                                          [self](const Quenlar::ConfigurationDocument &document) {
                                              if (self)
                                                  self->applyConfiguration(document);
                                          },
                                      .onRefused =
                                          [self](const std::string &message) {
                                              if (!self)
                                                  return;
                                              self->refusal_ = message;
                                              self->setError(message);
                                          }});
    connect(configurationStorage_.get(), &ConfigurationStorage::errorChanged, this, [this] {
        if (refusal_ && !configurationStorage_->error()) {
            if (error_ == refusal_)
                setError(std::nullopt);
            refusal_.reset();
        }
    });
    auto legacyError = error_;
    if (!legacyError)
        legacyError = keyboard_->error();
    if (!legacyError)
        legacyError = trackpad_->error();
    if (!legacyError)
        legacyError = mouseGestures_->error();
    // Until the folder answers, input runs on what the models loaded; a folder that answers with
    // no usable document pauses it.
    connect(configurationStorage_.get(), &ConfigurationStorage::started, this, [this] {
        if (configurationStorage_->ready())
            return;
        failedLoad_ = true;
        setError(notLoadedMessage);
        // What ran meanwhile may have mapped Caps Lock; a paused program maps nothing.
        capsRequests_->request(false);
        engage();
    });
    configurationStorage_->start(portableConfiguration(), legacyError);
}

void InputModel::setPreferences(const LunketCore::InputPreferences &preferences) {
    preferences_ = preferences;
    emit preferencesChanged();
    applyAndSave();
}

void InputModel::setModule(std::string module) {
    if (module == module_)
        return;
    module_ = std::move(module);
    emit moduleChanged();
}

void InputModel::setMouseSection(std::string section) {
    if (section == mouseSection_)
        return;
    mouseSection_ = std::move(section);
    emit mouseSectionChanged();
}

void InputModel::setTrackpadEnabled(bool enabled) {
    trackpad_->setEnabled(enabled);
}

Quenlar::ConfigurationDocument InputModel::portableConfiguration() const {
    Quenlar::ConfigurationDocument document;
    document.input = preferences_;
    document.keyboard = keyboard_->configuration();
    document.trackpad = trackpad_->portableConfiguration();
    document.mouseGestures = mouseGestures_->configuration();
    return document;
}

bool InputModel::save() {
    if (!configurationStorage_)
        return false;
    if (configurationStorage_->save(portableConfiguration()))
        return true;
    // Without a loaded document the error line already says that input is paused.
    if (configurationStorage_->ready()) {
        refusal_ = configurationStorage_->error();
        setError(refusal_);
    }
    return false;
}

void InputModel::applyAndSave() {
    if (!failedLoad_)
        save();
    engage();
}

LunketCore::InputPreferences InputModel::effectivePreferences() const {
    auto effective = preferences_;
    if (heldOff())
        effective.enabled = false;
    return effective;
}

void InputModel::engage() {
    if (stopped_)
        return;
    const auto effective = effectivePreferences();
    // The keyboard's tap goes in last: the desktop times its callback from the moment it exists,
    // and the other taps' setting up would keep the first key waiting.
    mouse_->setPreferences(effective);
    trackpadDispatch_->setGloballyEnabled(effective.enabled);
    keyboard_->setInputPreferences(effective);
    // Every change checks the mapping, so one the system lost comes back with the next change. A
    // slider's burst of steps runs one check at a time: steps that arrive while it runs replace
    // each other in the queue.
    refresh(false, true);
}

bool InputModel::wantsCaps() const {
    return preferences_.enabled && preferences_.keyboardEnabled && preferences_.capsControl;
}

// The document is the one on disk: it is put in force and never saved back. The keyboard takes
// its rules and the new preferences together, so its engine is updated once (every update cancels
// a pending double press).
void InputModel::applyConfiguration(const Quenlar::ConfigurationDocument &document) {
    failedLoad_ = false;
    preferences_ = document.input;
    keyboard_->applyConfiguration(document.keyboard, effectivePreferences());
    trackpad_->applyConfiguration(document.trackpad);
    mouseGestures_->applyConfiguration(document.mouseGestures);
    emit preferencesChanged();
    setError(std::nullopt);
    engage();
}

void InputModel::refresh(bool checkConfiguration, bool checkCaps) {
    if (stopped_)
        return;
    const auto &p = preferences_;
    if (checkConfiguration && configurationStorage_)
        configurationStorage_->poll();
    backgroundRecovery().updateActivity(!heldOff() && p.enabled &&
                                        (p.keyboardEnabled || p.mouseEnabled || trackpadEnabled()));
    // The periodic check runs no tool; but while another copy holds the mapping it looks (a lock
    // attempt) whether that copy has ended, and then takes the mapping over.
    if (!heldOff() && (checkCaps || (wantsCaps() && caps_->ownerGone())))
        capsRequests_->request(wantsCaps());
    keyboard_->refreshPermission();
    refreshAppSwitcherAvailability(keyboard_->trusted());
    trackpadDispatch_->setTrusted(keyboard_->trusted());
    if (heldOff() || !desktop_.trust().isProcessTrusted())
        mouse_->stop();
    else
        mouse_->start();
    mouseGestures_->refresh(!heldOff() && p.enabled && p.mouseEnabled);
    setMouseListening(mouse_->isListening());
    setCapsActive(caps_->active());
}

void InputModel::refreshAppSwitcherAvailability(bool trusted) {
    const auto &p = preferences_;
    switcherInput_->refresh(!heldOff() && p.enabled && p.keyboardEnabled && p.appSwitcherEnabled, trusted);
}

BackgroundInputRecovery &InputModel::backgroundRecovery() {
    if (!recovery_) {
        QPointer<InputModel> self(this);
        recovery_ = new BackgroundInputRecovery(
            desktop_.workspace(), desktop_.activities(),
            [self](bool rebuild) {
                if (!self)
                    return;
                if (rebuild)
                    self->removeTaps();
                self->refresh(false, rebuild);
            },
            this);
    }
    return *recovery_;
}

void InputModel::removeTaps() {
    keyboard_->keyboard().stop();
    switcherInput_->tap().stop();
    mouse_->stop();
    mouseGestures_->stop();
}

void InputModel::start() {
    stopped_ = false;
    switcherInput_->start();
    trackpadDispatch_->start();
    if (configurationStorage_)
        configurationStorage_->startMonitoring();
    applyAndSave();
    backgroundRecovery().start(recoveryInterval);
    QPointer<InputModel> self(this);
    const auto own = ::getpid();
    activationObserver_ =
        desktop_.workspace().observe(Platform::WorkspaceNotification::didActivateApplication,
                                     [self, own](const Platform::ApplicationRef &app) {
                                         if (!self || !app || app->processIdentifier() != own)
                                             return;
                                         QMetaObject::invokeMethod(
                                             self,
                                             [self] {
                                                 if (self)
                                                     self->refresh(true, true);
                                             },
                                             Qt::QueuedConnection);
                                     });
}

void InputModel::stop() {
    stopped_ = true;
    backgroundRecovery().stop();
    activationObserver_ = {};
    if (configurationStorage_)
        configurationStorage_->stopMonitoring();
    switcherInput_->stop();
    keyboard_->stop();
    mouse_->stop();
    mouseGestures_->stop();
    trackpadDispatch_->stop();
    functionDiagnostics_->stop();
    capsRequests_->wait();
    if (isolated_)
        return;
    if (const auto failure = failureOf(caps_->recover()))
        options_.standardError(capsRecoveryFailedPrefix + *failure + "\n");
    setCapsActive(caps_->active());
}

void InputModel::retryListening() {
    if (stopped_)
        return;
    switcherInput_->tap().stop();
    keyboard_->keyboard().stop();
    keyboard_->refreshPermission();
    mouse_->stop();
    mouseGestures_->stop();
    refresh(false, true);
}

void InputModel::restart() {
    const auto bundle = desktop_.bundles().mainBundle();
    const bool launched =
        bundle && desktop_.tools().startDetached("/bin/sh", {"-c", restartScript, "tavrin-restart",
                                                             bundle->path, std::to_string(::getpid())});
    if (!launched) {
        setError(std::string(restartFailedPrefix) + (bundle ? "无法启动 /bin/sh。" : "找不到应用程序包。"));
        return;
    }
    emit terminationRequested();
}

void InputModel::setError(std::optional<std::string> error) {
    if (error == error_)
        return;
    error_ = std::move(error);
    emit errorChanged();
}

void InputModel::setFeedback(std::string feedback) {
    if (feedback == feedback_)
        return;
    feedback_ = std::move(feedback);
    emit feedbackChanged();
}

void InputModel::setMouseListening(bool listening) {
    if (listening == mouseListening_)
        return;
    mouseListening_ = listening;
    emit mouseListeningChanged();
}

void InputModel::setCapsActive(bool active) {
    if (active == capsActive_)
        return;
    capsActive_ = active;
}

} // namespace Tavrin

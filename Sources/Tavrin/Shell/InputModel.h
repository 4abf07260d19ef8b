#pragma once

#include "LunketCore/InputPreferences.h"
#include "Platform/Desktop.h"
#include "Platform/Subscription.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Keyboard/CapsRemapper.h"
#include "Tavrin/Keyboard/CapsRequests.h"
#include "Tavrin/Keyboard/FunctionInputDiagnostics.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Pointer/MouseTap.h"
#include "Tavrin/Shell/BackgroundInputRecovery.h"
#include "Tavrin/Shell/IsolatedFolder.h"
#include "Tavrin/Storage/ConfigurationStorage.h"
#include "Tavrin/Switcher/ApplicationSwitcherInput.h"
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"
#include "Tavrin/Trackpad/Store.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// The hub of input processing: it builds every input engine, keeps them in line with the input
// preferences, the Accessibility permission and the one configuration document, and stops them
// at the end with the user's own Caps Lock mapping given back. The settings window observes it,
// the status menu changes its preferences.
//
// Main thread only. Caps Lock work runs as coroutines one after the other (`CapsRequests`);
// construction and `stop` wait for theirs (the document must not be applied, nor the process end,
// before it is done).
class InputModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char *notLoadedMessage =
        "配置未加载，输入处理已暂停。请到「设置 → 配置与同步」重新加载或导入有效配置。";
    static constexpr const char *migrationFailedPrefix = "旧配置迁移失败：";
    static constexpr const char *preferencesReadFailedPrefix = "配置读取失败，已保留原文件：";
    static constexpr const char *restartFailedPrefix = "重启失败：";
    static constexpr const char *capsRecoveryFailedPrefix = "Caps Lock 恢复失败：";
    static constexpr const char *capsHeldElsewhereMessage =
        "Caps Lock 映射由另一个正在运行的 Tavrin 管理；它退出后由这里接管。";
    static constexpr const char *defaultFeedback = "试试 Ctrl + H / J / K / L，或滚动鼠标";
    static constexpr std::chrono::seconds recoveryInterval{3};

    // The five module titles, also the values of `module`.
    static constexpr const char *keyboardModule = "键盘";
    static constexpr const char *mouseModule = "鼠标";
    static constexpr const char *trackpadModule = "触控板";
    static constexpr const char *inputTestModule = "输入测试";
    static constexpr const char *settingsModule = "设置";
    static constexpr const char *scrollSection = "滚动设置";
    static constexpr const char *gestureSection = "鼠标手势";

    // What tests replace; the program uses the defaults.
    struct Options {
        KeyboardTap::Options keyboardTap;
        // Sees what the keyboard tap is given, before it is made, and may add to it (a test that
        // drives or watches the tap's hooks).
        std::function<void(KeyboardTap::Outputs &)> keyboardOutputs;
        CapsRemapper::RunCommand capsCommand;
        // Where standard error goes (the Caps Lock give-back failure line).
        std::function<void(const std::string &)> standardError;
    };

    InputModel(Platform::Desktop &desktop, const LaunchOptions &launch, Options options = {},
               QObject *parent = nullptr);
    ~InputModel() override;

    // The switcher's model with the program's panel, as this coordinator builds it (also for a
    // check that needs one without an input model).
    static std::unique_ptr<ApplicationSwitcherModel>
    makeSwitcherModel(Platform::Desktop &desktop, const LaunchOptions &launch,
                      ApplicationSwitcherModel::Outputs outputs = {});

    const LunketCore::InputPreferences &preferences() const { return preferences_; }
    // Every assignment saves the document and refreshes the engines.
    void setPreferences(const LunketCore::InputPreferences &preferences);
    const std::string &module() const { return module_; }
    void setModule(std::string module);
    const std::string &mouseSection() const { return mouseSection_; }
    void setMouseSection(std::string section);
    bool mouseListening() const { return mouseListening_; }
    bool capsActive() const { return capsActive_; }
    const std::string &feedback() const { return feedback_; }
    const std::optional<std::string> &error() const { return error_; }
    // The storage's message for the last change it refused, until the storage's error clears.
    const std::optional<std::string> &refusal() const { return refusal_; }

    AppModel &keyboard() { return *keyboard_; }
    MouseTap &mouse() { return *mouse_; }
    MouseGestureStore &mouseGestures() { return *mouseGestures_; }
    ApplicationSwitcherModel &appSwitcher() { return *appSwitcher_; }
    CapsRemapper &caps() { return *caps_; }
    ConfigurationStorage *configurationStorage() { return configurationStorage_.get(); }
    FunctionInputDiagnostics &functionDiagnostics() { return *functionDiagnostics_; }

    Store &trackpad() { return *trackpad_; }
    TrackpadDispatch &trackpadDispatch() { return *trackpadDispatch_; }
    // The trackpad store's own switch (the status menu's).
    bool trackpadEnabled() const { return trackpad_->enabled(); }
    void setTrackpadEnabled(bool enabled);

    bool isolated() const { return isolated_; }
    bool failedLoad() const { return failedLoad_; }
    bool heldOff() const { return failedLoad_ || isolated_; }
    const std::filesystem::path &dataFolder() const { return dataFolder_; }
    bool started() const { return recovery_ && recovery_->isStarted(); }
    BackgroundInputRecovery &backgroundRecovery();

    void start();
    void stop();
    void refresh(bool checkConfiguration, bool checkCaps);
    void retryListening();
    // Relaunches the bundle once this process has ended; `terminationRequested` ends this one.
    void restart();
    Quenlar::ConfigurationDocument portableConfiguration() const;

    // The shell command of the restart: waits (at most 20 s) for the process "$2" to end, then
    // opens the bundle "$1". Both reach it as positional parameters, never as command text.
    static constexpr const char *restartScript =
        "i=0; while kill -0 \"$2\" 2>/dev/null && [ \"$i\" -lt 200 ]; do sleep 0.1; i=$((i+1)); done; "
        "/usr/bin/open \"$1\"";

signals:
    void preferencesChanged();
    void moduleChanged();
    void mouseSectionChanged();
    void mouseListeningChanged();
    void feedbackChanged();
    void errorChanged();
    // Every line the keyboard tap reports (a key mapped or unmatched), also one that repeats the
    // feedback shown.
    void keyboardReported();
    // The restart's second half: the shell terminates the application.
    void terminationRequested();

private:
    void readPreferencesFile();
    // What the keyboard tap reports to and asks of the model, its recorder, the switcher's model
    // (its fallback) and the Fn diagnostics.
    KeyboardTap::Outputs keyboardOutputs();
    void createStorage();
    // Saves the document the models make up; a refusal is told in `error` (see `refusal_`).
    bool save();
    // A change of the user's: saved (unless no document is loaded), then engaged.
    void applyAndSave();
    // Puts the preferences in force in every engine; saves nothing.
    void engage();
    // The preferences the engines get: switched off while input is held off.
    LunketCore::InputPreferences effectivePreferences() const;
    void applyConfiguration(const Quenlar::ConfigurationDocument &document);
    void refreshAppSwitcherAvailability(bool trusted);
    bool wantsCaps() const;
    void removeTaps();
    void setError(std::optional<std::string> error);
    void setFeedback(std::string feedback);
    void setMouseListening(bool listening);
    void setCapsActive(bool active);

    Platform::Desktop &desktop_;
    Options options_;
    std::unique_ptr<ApplicationSwitcherModel> appSwitcher_;
    LunketCore::InputPreferences preferences_;
    std::string module_ = keyboardModule;
    std::string mouseSection_ = scrollSection;
    bool mouseListening_ = false;
    bool capsActive_ = false;
    std::string feedback_ = defaultFeedback;
    std::optional<std::string> error_;
    // The storage's message for the last change it refused, while `error` shows it: every page and
    // the status menu bounce a refused change back, and the window says why until the storage's
    // own error line clears (a good document applied or saved, the file in order again).
    std::optional<std::string> refusal_;

    std::shared_ptr<MouseTap> mouse_;
    // One runner for every input's actions: the saved window frames are the process's, so a layout
    // made by a key can be undone by a gesture.
    std::shared_ptr<ActionRunner> actions_;
    // Shared so the keyboard tap's callbacks, some on its double-press thread, can hold it weakly.
    std::shared_ptr<FunctionInputDiagnostics> functionDiagnostics_;
    bool failedLoad_ = false;
    bool isolated_ = false;
    // From `stop` on: what still arrives (a refresh queued by an activation, a late preference
    // change, a retry) engages nothing, so no tap and no Caps Lock remap outlives the stop.
    bool stopped_ = false;
    // An isolated run's own folders (its data, the trackpad's settings): made before the stores
    // and removed after them.
    std::optional<IsolatedFolder> isolatedData_;
    std::optional<IsolatedFolder> isolatedTrackpad_;
    std::filesystem::path dataFolder_;
    std::filesystem::path file_;
    std::unique_ptr<CapsRemapper> caps_;
    // Runs the Caps Lock switches through `caps_`, which it needs while a run is in flight.
    std::unique_ptr<CapsRequests> capsRequests_;
    std::unique_ptr<AppModel> keyboard_;
    // Joins the switcher's tap and the keyboard tap's fallback to the switcher.
    std::unique_ptr<ApplicationSwitcherInput> switcherInput_;
    // The trackpad's run time, which the store hands what it holds; built before the store and
    // gone after it.
    std::unique_ptr<TrackpadDispatch> trackpadDispatch_;
    std::unique_ptr<Store> trackpad_;
    std::unique_ptr<MouseGestureStore> mouseGestures_;
    std::unique_ptr<ConfigurationStorage> configurationStorage_;
    Platform::Subscription activationObserver_;
    BackgroundInputRecovery *recovery_ = nullptr;
};

} // namespace Tavrin

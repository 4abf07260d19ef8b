#pragma once

#include "LunketCore/AppScope.h"
#include "Platform/Desktop.h"
#include "Sorvik/MouseGestureConfiguration.h"
#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Pointer/MouseGestureOverlay.h"
#include "Tavrin/Pointer/MouseGestureTap.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

// The observable model of mouse gestures: the configuration in force, what the settings pages
// edit, and the tap (with its trail) that it feeds and switches. Every change goes through one
// validated `commit`, saved either through the configuration document's hook or, without one, to
// the older per-feature file. Resolved strokes run through the action runner, each as its own task.
//
// Threading: main thread only, like the tap's callbacks and the action tasks.
class MouseGestureStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char *fileName = "mouse-gestures.json";
    static constexpr const char *allApplications = "*";
    static constexpr const char *allApplicationsName = "所有应用";
    static constexpr const char *initialFeedback = "按住右键或中键画轨迹，松开执行；Esc 取消。";
    static constexpr const char *loadFailedPrefix = "鼠标手势配置读取失败，已保留原文件：";
    static constexpr const char *invalidApplication = "请选择或拖入有效的 .app 应用。";
    static constexpr const char *actionFailedPrefix = "执行失败：";
    static constexpr const char *newRuleName = "新手势";

    // `root` is the data folder (the temporary input folder in isolated mode); `runner` the process's
    // action runner, shared with its other inputs (one of its own when none is given).
    MouseGestureStore(Platform::Desktop &desktop, std::filesystem::path root,
                      std::shared_ptr<ActionRunner> runner = nullptr, QObject *parent = nullptr);
    ~MouseGestureStore() override;

    const Sorvik::MouseGestureConfiguration &configuration() const { return configuration_; }
    const std::string &selectedScope() const { return selectedScope_; }
    void setSelectedScope(std::string scope);
    const std::string &search() const { return search_; }
    void setSearch(std::string search);
    const std::optional<Sorvik::MouseGestureRule> &editing() const { return editing_; }
    void setEditing(std::optional<Sorvik::MouseGestureRule> rule);
    const std::string &feedback() const { return feedback_; }
    const std::optional<std::string> &error() const { return error_; }
    bool listening() const { return listening_; }
    bool loadFailed() const { return loadFailed_; }
    const std::filesystem::path &file() const { return file_; }
    MouseGestureTap &tap() { return *tap_; }
    const MouseGestureOverlay &overlay() const { return overlay_; }
    // Whether an action task started here has not ended yet (one may outlive the store).
    bool isRunningAction() const { return *runningActions_ > 0; }

    // Saves the configuration elsewhere (the configuration document); its answer is the commit's.
    std::function<bool()> onConfigurationChange;

    // Adopts a configuration validated elsewhere (the configuration document's section).
    void applyConfiguration(Sorvik::MouseGestureConfiguration configuration);
    // Switches the tap: on only when allowed, loaded, enabled and trusted.
    void refresh(bool allowed);
    // Removes the tap until the next refresh (termination, a reconnect, a rebuild after wake).
    void stop();
    // True when the changed copy is valid, in force and saved.
    bool commit(const std::function<void(Sorvik::MouseGestureConfiguration &)> &change);
    // Replaces the rule of the same id in place, or appends it.
    bool save(const Sorvik::MouseGestureRule &rule);
    void newRule();
    // A bundle chosen in a panel or dropped on a scope list, as a file URL; anything but a usable
    // application bundle sets the invalid-application error.
    void addApplication(std::string_view url);

    // The rules of the selected scope matching the search text, in list order.
    std::vector<Sorvik::MouseGestureRule> rules() const;
    std::string scopeName() const;

signals:
    void configurationChanged();
    void selectedScopeChanged();
    void searchChanged();
    void editingChanged();
    void feedbackChanged();
    void errorChanged();
    void listeningChanged();

private:
    void load();
    void connectTap();
    void showTrailLater(const MouseGestureTap::Points &points);
    void publish(Sorvik::MouseGestureConfiguration configuration);
    void write(const Sorvik::MouseGestureConfiguration &configuration) const;
    void run(const Sorvik::MouseGestureRule &rule, const TargetApplication &application);
    void setFeedback(std::string text);
    void setError(std::optional<std::string> error);
    void setListening(bool listening);

    Platform::Desktop &desktop_;
    Sorvik::MouseGestureConfiguration configuration_ = Sorvik::MouseGestureConfiguration::presets();
    std::string selectedScope_ = allApplications;
    std::string search_;
    std::optional<Sorvik::MouseGestureRule> editing_;
    std::string feedback_ = initialFeedback;
    std::optional<std::string> error_;
    bool listening_ = false;
    std::shared_ptr<MouseGestureTap> tap_;
    MouseGestureOverlay overlay_;
    std::optional<MouseGestureTap::Points> pendingTrail_;
    // Shared with the action tasks, which may outlive the store.
    std::shared_ptr<ActionRunner> runner_;
    std::shared_ptr<int> runningActions_ = std::make_shared<int>(0);
    std::filesystem::path file_;
    bool loadFailed_ = false;
    bool allowed_ = false;
};

} // namespace Tavrin

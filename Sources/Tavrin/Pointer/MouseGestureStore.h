#pragma once

#include "LunketCore/AppScope.h"
#include "Platform/Desktop.h"
#include "Sorvik/MouseGestureConfiguration.h"
#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Pointer/MouseGestureOverlay.h"
#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Scopes/ScopedRuleListModel.h"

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
// validated `commit` (`ScopedRuleListModel`), saved either through the configuration document's
// hook or, without one, to the older per-feature file. Resolved strokes run through the action runner, each
// as its own task.
//
// Threading: main thread only, like the tap's callbacks and the action tasks.
class MouseGestureStore : public ScopedRuleListModel<MouseGestureStore, Sorvik::MouseGestureConfiguration,
                                                     Sorvik::MouseGestureRule> {
    Q_OBJECT

public:
    static constexpr const char *fileName = "mouse-gestures.json";
    static constexpr const char *initialFeedback = "按住右键或中键画轨迹，松开执行；Esc 取消。";
    static constexpr const char *loadFailedPrefix = "鼠标手势配置读取失败，已保留原文件：";
    static constexpr const char *actionFailedPrefix = "执行失败：";
    static constexpr const char *newRuleName = "新手势";

    // What the store tells its owner and asks it, given at construction; any may be empty.
    struct Outputs : ScopedRuleListModel::Outputs {
        // Handed to the tap (`MouseGestureTap::Outputs`).
        std::function<bool()> isRecordingShortcut;
    };

    // `root` is the data folder (the temporary input folder in isolated mode); `runner` the process's
    // action runner, shared with its other inputs (one of its own when none is given).
    MouseGestureStore(Platform::Desktop &desktop, std::filesystem::path root,
                      std::shared_ptr<ActionRunner> runner = nullptr, Outputs outputs = {},
                      QObject *parent = nullptr);
    ~MouseGestureStore() override;

    const std::string &feedback() const { return feedback_; }
    const std::filesystem::path &file() const { return filePath(); }
    MouseGestureTap &tap() { return *tap_; }
    const MouseGestureOverlay &overlay() const { return overlay_; }
    // Whether an action task started here has not ended yet (one may outlive the store).
    bool isRunningAction() const { return *runningActions_ > 0; }

    // Switches the tap: on only when allowed, loaded, enabled and trusted.
    void refresh(bool allowed);
    // Removes the tap until the next refresh (termination, a reconnect, a rebuild after wake).
    void stop();
    void newRule();

signals:
    void configurationChanged();
    void selectedScopeChanged();
    void searchChanged();
    void editingChanged();
    void feedbackChanged();
    void errorChanged();
    void readingChanged();
    void listeningChanged();

private:
    std::optional<Sorvik::MouseGestureConfiguration> readFile() const;
    MouseGestureTap::Outputs tapOutputs(std::function<bool()> isRecordingShortcut);
    void showTrailLater(const MouseGestureTap::Points &points);
    void run(const Sorvik::MouseGestureRule &rule, const TargetApplication &application);
    void setFeedback(std::string text);

    std::string scopeOf(const Sorvik::MouseGestureRule &rule) const override { return rule.bundleID; }
    std::string searchText(const Sorvik::MouseGestureRule &rule) const override;
    void write(const Sorvik::MouseGestureConfiguration &configuration) const override;
    void engage() override;

    std::string feedback_ = initialFeedback;
    std::shared_ptr<MouseGestureTap> tap_;
    MouseGestureOverlay overlay_;
    std::optional<MouseGestureTap::Points> pendingTrail_;
    // Shared with the action tasks, which may outlive the store.
    std::shared_ptr<ActionRunner> runner_;
    std::shared_ptr<int> runningActions_ = std::make_shared<int>(0);
    bool allowed_ = false;
};

} // namespace Tavrin

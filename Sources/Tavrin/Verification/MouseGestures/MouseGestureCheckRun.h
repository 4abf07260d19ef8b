#pragma once

#include "Base/Error.h"
#include "Platform/Desktop.h"
#include "Sorvik/MouseGestureConfiguration.h"
#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Pointer/MouseGestureOverlay.h"
#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Verification/FixtureChild.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Tavrin {

// What the cases of the mouse-gesture check share: the input fixture (a child process steered
// through "command.json" and read through "state.json" in the output folder), the check's own
// mouse-gesture tap with its trail, the count of rules the tap handed over and the last action
// failure, and the results so far.
//
// The run lives on the main thread. The reset and the strokes run on a thread of their own while
// the caller's task is suspended, so their pauses, state reads and posted events never hold up the
// main thread, which serves the tap those events reach.
class MouseGestureCheckRun {
public:
    static constexpr const char *errorDomain = "Tavrin.MouseVerify";
    static constexpr const char *unconfirmed = "鼠标测试窗口未在 5 秒内确认预期状态";
    static constexpr const char *foreignFront = "前台窗口已变化，停止发送测试输入";
    static constexpr const char *scopeName = "鼠标验证";
    static constexpr const char *commandFile = "command.json";
    static constexpr const char *stateFile = "state.json";

    struct Offset {
        double x = 0;
        double y = 0;
    };

    MouseGestureCheckRun(Platform::Desktop &desktop, std::filesystem::path folder);
    ~MouseGestureCheckRun();
    MouseGestureCheckRun(const MouseGestureCheckRun &) = delete;
    MouseGestureCheckRun &operator=(const MouseGestureCheckRun &) = delete;

    static Base::Error failure(const std::string &text);
    // The input fixture's bundle identifier, a setting of the build it shares with the fixture.
    static std::string fixtureIdentifier();

    Platform::Desktop &desktop() { return desktop_; }
    const std::filesystem::path &folder() const { return folder_; }

    // Starts the fixture with the output folder as its only argument and waits until it wrote its
    // state and came to the front (a state file of an earlier run is removed first, so it never
    // counts as this fixture's).
    QCoro::Task<> launchFixture(const std::filesystem::path &executable);
    pid_t fixturePid() const { return fixturePid_; }

    // Installs the configuration with the base rule and starts the tap.
    void startTap();
    const Sorvik::MouseGestureRule &baseRule() const { return baseRule_; }
    MouseGestureTap &tap() { return *tap_; }
    // The configuration in force with other rules; `assignRules` puts it in force.
    Sorvik::MouseGestureConfiguration configurationWith(std::vector<Sorvik::MouseGestureRule> rules) const;
    void assignRules(std::vector<Sorvik::MouseGestureRule> rules);
    static LunketCore::AppScope fixtureScope();
    int actionCount() const { return *actions_; }
    const std::optional<std::string> &lastActionError() const { return *lastError_; }

    // The reset ({"selection": 5}) and its acknowledgement, off the main thread.
    QCoro::Task<> prepare();
    // One stroke over the fixture, off the main thread.
    QCoro::Task<> draw(const std::vector<Offset> &offsets, std::uint32_t button, std::uint64_t flags,
                       bool cancel);
    // One key press for the fixture, on the caller's thread.
    void key(std::uint16_t code);
    // Writes a command with a new nonce and answers the nonce.
    std::string command(nlohmann::json payload) const;
    nlohmann::json state() const;
    // Up to 100 reads 50 ms apart until the fixture counted one context-menu request.
    QCoro::Task<> awaitMenu();
    // The fixture's state once `effect` holds for it, read again up to 100 times 50 ms apart; the
    // last state read when it never does. A case's fixed pause is the least it waits: on a loaded
    // machine a real action takes longer to show in the fixture.
    using Effect = std::function<bool(const nlohmann::json &state)>;
    QCoro::Task<nlohmann::json> awaitEffect(const Effect &effect);

    void pass(const std::string &caseName);
    // Stops the tap and ends the fixture, appends the failure record when there is one and writes
    // "results.json".
    QCoro::Task<> finish(const std::optional<std::string> &failure);
    std::size_t resultCount() const { return results_.size(); }

    // The operations as they run on their own thread; public for the checks of their edges.
    static std::string command(const std::filesystem::path &folder, nlohmann::json payload);
    static nlohmann::json state(const std::filesystem::path &folder);
    static void prepare(const std::stop_token &stop, const std::filesystem::path &folder);
    static void key(Platform::Desktop &desktop, std::uint16_t code, pid_t pid);
    static void draw(const std::stop_token &stop, Platform::Desktop &desktop,
                     const std::filesystem::path &folder, pid_t pid, const std::vector<Offset> &offsets,
                     std::uint32_t button, std::uint64_t flags, bool cancel);

private:
    MouseGestureTap::Outputs tapOutputs();
    void onAction(const Sorvik::MouseGestureRule &rule, const TargetApplication &application);

    Platform::Desktop &desktop_;
    std::filesystem::path folder_;
    FixtureChild fixture_;
    pid_t fixturePid_ = 0;
    std::shared_ptr<MouseGestureTap> tap_;
    std::shared_ptr<MouseGestureOverlay> overlay_;
    std::shared_ptr<ActionRunner> runner_;
    // Shared with the action tasks, which may end after the run.
    std::shared_ptr<int> actions_ = std::make_shared<int>(0);
    std::shared_ptr<std::optional<std::string>> lastError_ = std::make_shared<std::optional<std::string>>();
    Sorvik::MouseGestureRule baseRule_;
    nlohmann::json results_ = nlohmann::json::array();
};

} // namespace Tavrin

#pragma once

#include "Base/Error.h"
#include "Platform/Desktop.h"
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace Tavrin {

// `--verify-fenrask-conflict-recovery`: the built-in switcher stands down while the standalone
// switcher runs and comes back once it has exited, without a restart. The standalone switcher is
// played by the conflict fixture (TAVRIN_FENRASK_FIXTURE), opened as a new instance without
// activation and then forced to quit; a private switcher model, never started, is asked before
// and after. Writes no files.
//
// Main thread only; the waits suspend, so the workspace's termination news and the model's
// re-check timer are delivered meanwhile.
class ApplicationSwitcherConflictVerification {
public:
    static constexpr const char *passLine =
        "FENRASK CONFLICT RECOVERY VERIFY PASS: stale conflict cleared after process exit";
    static constexpr const char *failurePrefix = "FENRASK CONFLICT RECOVERY VERIFY FAILED: ";
    static constexpr const char *errorDomain = "Tavrin.ApplicationSwitcherConflictVerification";
    static constexpr double exitLimit = 3.0;
    static constexpr double exitPoll = 0.05;

    // Starts the check as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);

    static Base::Error failure(const std::string &message);

private:
    explicit ApplicationSwitcherConflictVerification(Platform::Desktop &desktop);

    static QCoro::Task<> perform(std::shared_ptr<ApplicationSwitcherConflictVerification> self);
    QCoro::Task<Platform::ApplicationRef> open(const std::filesystem::path &fixture);
    QCoro::Task<> endFixture(const Platform::ApplicationRef &fixture);
    void requireRecovered();

    Platform::Desktop &desktop_;
    std::unique_ptr<ApplicationSwitcherModel> model_;
};

} // namespace Tavrin

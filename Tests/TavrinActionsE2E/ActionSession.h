#pragma once

#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"

#include "Domvel/Action.h"
#include "SystemValues/BottomLeftRect.h"
#include "Tavrin/Actions/ActionRunner.h"

#include <memory>
#include <optional>
#include <string>

// A private session with the program's runner acting on the action fixture as a rule would: the
// fixture in front, the runner on the program's own connection.
class ActionSession : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches the action fixture (in front) and waits for its first published frame.
    pid_t startFixture();
    Tavrin::ActionRunner &runner() { return *runner_; }

    void run(Domvel::Action action, pid_t target, std::optional<std::string> resource = std::nullopt,
             std::optional<std::string> bundleIdentifier = std::nullopt, bool hideOnRepeat = false);
    // The sentence the run failed with; empty when it succeeded.
    std::string failureOf(Domvel::Action action, pid_t target,
                          std::optional<std::string> resource = std::nullopt,
                          std::optional<std::string> bundleIdentifier = std::nullopt,
                          bool hideOnRepeat = false);

    // The desktop's record of the application's first ordinary window.
    nlohmann::json windowRecord(pid_t pid);
    // Its frame as window layout computes frames (bottom-left).
    SystemValues::BottomLeftRect windowFrame(pid_t pid);

private:
    std::unique_ptr<Tavrin::ActionRunner> runner_;
};

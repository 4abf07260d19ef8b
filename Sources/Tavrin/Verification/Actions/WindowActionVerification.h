#pragma once

#include "Platform/AXElement.h"
#include "Platform/Desktop.h"
#include "SystemValues/BottomLeftRect.h"
#include "Tavrin/Actions/TargetApplication.h"
#include "Tavrin/Actions/WindowActions.h"
#include "Tavrin/Verification/Actions/ActionFixtureFiles.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>

namespace Tavrin {

// `--verify-window-right-half`: the production window actions reach their target in one call on
// the action fixture's window: right half from maximised, maximised from the right half, centred
// from maximised, each written size, position, size; the maximised window leaves no gap at the
// Dock's edge and the centred one is 3/5 × 3/4 of the usable screen. The verdict is only in
// "window-right-result.json"; the process always ends ordinarily.
//
// Main thread only; the pauses suspend.
class WindowActionVerification {
public:
    static constexpr const char *resultFile = "window-right-result.json";

    // Starts the check as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);

private:
    WindowActionVerification(Platform::Desktop &desktop, std::filesystem::path folder,
                             std::filesystem::path fixture);

    static QCoro::Task<> start(Platform::Desktop &desktop);
    static QCoro::Task<> perform(std::shared_ptr<WindowActionVerification> self);
    // The fields of a passed run; throws the first failure.
    QCoro::Task<nlohmann::json> measure();
    QCoro::Task<> launchFixture();
    // Clears the fixture's frame history, then runs the action.
    QCoro::Task<> step(Domvel::Action action);
    // The last frame change began size, position, size.
    void requireWrites(const char *orderFailure) const;
    void requireNoDockGap(nlohmann::json &passed);
    void requireCentred(const SystemValues::BottomLeftRect &frame, nlohmann::json &passed);

    Platform::Desktop &desktop_;
    std::filesystem::path folder_;
    std::filesystem::path fixturePath_;
    ActionFixtureFiles files_;
    WindowActions windows_;
    std::optional<TargetApplication> fixture_;
    Platform::AXElementRef window_;
};

} // namespace Tavrin

#pragma once

#include "Platform/AXElement.h"
#include "Platform/Desktop.h"
#include "SystemValues/BottomLeftRect.h"
#include "Tavrin/Actions/TargetApplication.h"
#include "Tavrin/Actions/WindowActions.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// `--verify-finder-window-actions`: four layout actions, one call each, on a real window of the
// file browser, each checked against its target on the display the window ended on, then the
// layout restore back to where the window started. The verdict is only in
// "finder-window-actions.json"; the process always ends ordinarily and the file browser keeps
// running.
//
// Main thread only; the pauses suspend.
class FinderWindowActionVerification {
public:
    static constexpr const char *resultFile = "finder-window-actions.json";

    // Starts the check as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);

    // Each of minimum x, minimum y, width and height within `tolerance`, inclusive.
    static bool matches(const SystemValues::BottomLeftRect &a, const SystemValues::BottomLeftRect &b,
                        double tolerance);
    // "(0.0, 25.0, 720.0, 875.0)".
    static std::string text(const SystemValues::BottomLeftRect &rect);

private:
    FinderWindowActionVerification(Platform::Desktop &desktop, std::filesystem::path folder);

    static QCoro::Task<> start(Platform::Desktop &desktop);
    static QCoro::Task<> perform(std::shared_ptr<FinderWindowActionVerification> self);
    QCoro::Task<> prepare();
    QCoro::Task<> applyLayouts();
    QCoro::Task<> layOut(Domvel::Action action);
    QCoro::Task<> restore();

    Platform::Desktop &desktop_;
    std::filesystem::path folder_;
    WindowActions windows_;
    std::optional<TargetApplication> finder_;
    Platform::AXElementRef window_;
    SystemValues::BottomLeftRect start_;
    nlohmann::json document_;
};

} // namespace Tavrin

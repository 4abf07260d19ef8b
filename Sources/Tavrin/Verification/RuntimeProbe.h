#pragma once

#include "Platform/Desktop.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace Tavrin {

// `--session-status`, `--inspect-target` and `--verify-row <n>`: one question of an outside caller
// per process, answered as one compact JSON object on standard output. Is the screen locked and is
// the program trusted; what does Accessibility report of a target's windows; run the action of a
// row of the reference trackpad preset against a target as a gesture would. Writes no files and
// builds no input engine; every failure is an error object on standard output and status 1.
//
// Main thread only.
class RuntimeProbe {
public:
    static constexpr int firstRow = 1;
    static constexpr int lastRow = 19;

    // Starts the probe as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);

    // The argument after the first occurrence of `option`; none when absent or last.
    static std::optional<std::string> value(const std::vector<std::string> &arguments,
                                            const std::string &option);

    // The answer for these arguments; throws the error whose description is the error object's
    // message.
    static QCoro::Task<nlohmann::json> answer(Platform::Desktop &desktop, std::vector<std::string> arguments);

private:
    static nlohmann::json sessionStatus(Platform::Desktop &desktop);
    static nlohmann::json inspection(Platform::Desktop &desktop, pid_t target);
    static QCoro::Task<> dispatchRow(Platform::Desktop &desktop, Platform::ApplicationRef target, int row);
    static QCoro::Task<> perform(Platform::Desktop &desktop);
};

} // namespace Tavrin

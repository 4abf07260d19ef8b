#pragma once

#include "Platform/Desktop.h"
#include "Tavrin/Actions/TargetApplication.h"

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

namespace Tavrin {

// The actions that talk to the system rather than to keys or frames: un-minimising a window of the
// target, the desktop icons, and the one routine that runs a system tool with a time limit (which
// the brightness step uses too).
//
// Threading: main thread; tool runs suspend and never block it.
class SystemActions {
public:
    explicit SystemActions(Platform::Desktop &desktop);

    // Runs the tool (the system's path; the desktop resolves it), 5 s at most, then SIGTERM and,
    // after another second, SIGKILL. Returns its trimmed standard output ("" when it is not UTF-8);
    // any other end than status 0 fails with "操作失败或设备不支持（status）", a signal's number
    // being its status. A tool that cannot start passes the platform's error on. A cancelled
    // `cancel` ends the tool at once and the run with `Base::Cancellation`.
    QCoro::Task<std::string> run(std::string path, std::vector<std::string> arguments,
                                 std::shared_ptr<Platform::CancelToken> cancel = {});
    // Un-minimises and raises the first minimised window of the target; the application itself is
    // not activated.
    void restore(const TargetApplication &app);
    // Writes the file manager's desktop-icon setting, then restarts it so that it takes effect.
    QCoro::Task<void> desktopFiles(bool visible, std::shared_ptr<Platform::CancelToken> cancel = {});
    // Steps the luminance of the external display under the pointer (else the first one) through
    // the DDC tool bundled in our resources, reads it back, and puts the old value back when the
    // display did not take the new one.
    QCoro::Task<void> brightness(bool up, std::shared_ptr<Platform::CancelToken> cancel = {});

private:
    // The UUID of the external display to adjust.
    std::string externalDisplay();
    // The bundled DDC tool's path.
    std::string ddcTool();

    Platform::Desktop &desktop_;
};

} // namespace Tavrin

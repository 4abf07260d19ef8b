#pragma once

#include "Platform/Desktop.h"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <optional>
#include <string>

namespace Tavrin {

// The two parameterised actions: open (or bring forward, or hide on repeat) an application given
// by the path of its bundle and/or its bundle identifier, and open a web address, file or folder
// with its default handler. Both check again at run time what the rule's check accepted when it
// was saved: the application or file may have gone since.
//
// Threading: main thread; the launch and the hide poll suspend.
class ResourceActions {
public:
    explicit ResourceActions(Platform::Desktop &desktop);

    // A launch error of the workspace passes unchanged; everything else fails with `ActionFailure`.
    QCoro::Task<void> openApplication(std::optional<std::string> path, std::optional<std::string> bundleID,
                                      bool hideOnRepeat, std::shared_ptr<Platform::CancelToken> cancel = {});
    // Throws `ActionFailure`.
    void openResource(const std::string &text);

private:
    // The bundle the rule names: its path when that holds an application of the identifier asked
    // for, else the workspace's application of that identifier.
    QCoro::Task<std::optional<std::string>> location(std::optional<std::string> path, std::string identifier);
    // The bundle at `path`, read on the file worker: a bundle may lie on a share that answers late
    // or never, and the main thread answers the keyboard tap.
    QFuture<std::optional<Platform::Bundle>> openBundle(std::string path);
    // True when an active instance was hidden; false when none is active.
    QCoro::Task<bool> hideIfActive(std::string identifier, std::shared_ptr<Platform::CancelToken> cancel);

    Platform::Desktop &desktop_;
};

} // namespace Tavrin

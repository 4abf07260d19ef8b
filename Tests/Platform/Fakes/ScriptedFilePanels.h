#pragma once

#include "Platform/FilePanels.h"

#include <deque>
#include <mutex>

namespace PlatformFakes {

// Panels answered from a script, for unit tests: each request is recorded with its options and
// takes the next answer queued for its kind; with none queued it is cancelled.
class ScriptedFilePanels : public Platform::FilePanels {
public:
    struct Request {
        bool save = false;
        Platform::FilePanelOptions options;
    };

    void answerOpen(std::optional<std::vector<std::string>> paths);
    void answerSave(std::optional<std::string> path);
    std::vector<Request> requests() const;

    QCoro::Task<std::optional<std::vector<std::string>>>
    chooseOpen(Platform::FilePanelOptions options) override;
    QCoro::Task<std::optional<Platform::SaveChoice>> chooseSave(Platform::FilePanelOptions options) override;

private:
    mutable std::mutex mutex_;
    std::deque<std::optional<std::vector<std::string>>> opens_;
    std::deque<std::optional<std::string>> saves_;
    std::vector<Request> requests_;
};

} // namespace PlatformFakes

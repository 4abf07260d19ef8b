#pragma once

#include "Platform/FileCoordination.h"

namespace Platform::Simulated {

// The session's file coordination: locks and conflict versions kept in the session's root
// (`SimDesktop::CoordinationLayout`), shared by every process of the session, and presenters
// that watch their folder with inotify (`FolderWatch`). Needs no connection to the server.
class ClientFileCoordination : public FileCoordination {
public:
    explicit ClientFileCoordination(std::filesystem::path root) : root_(std::move(root)) {}

    bool coordinateReading(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &reader) override;
    bool coordinateWriting(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &writer) override;
    std::vector<std::filesystem::path> unresolvedConflictVersions(const std::filesystem::path &file) override;
    Subscription addPresenter(const std::filesystem::path &folder, const std::string &queueName,
                              std::function<void(const PresenterNotice &)> onNotice) override;

private:
    std::filesystem::path root_;
};

} // namespace Platform::Simulated

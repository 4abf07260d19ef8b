#pragma once

#include "Platform/FileCoordination.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Platform::Simulated {

// Tells of every change of an item directly inside one folder, whoever made it: inotify on a
// worker thread of its own (the presenter's serial queue). A move within the folder is one notice
// with both names. While the folder is missing (not made yet, deleted, moved away) it is looked
// for again every half second; finding it, and losing notices, give a notice with an empty path.
class FolderWatch {
public:
    FolderWatch(std::filesystem::path folder, const std::string &queueName,
                std::function<void(const PresenterNotice &)> onNotice);
    // Returns after a notice in progress has ended; none is delivered afterwards.
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform::Simulated

#pragma once

#include "Platform/Subscription.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

// What a file presenter is told about an item inside the folder it presents. `to` is set only for
// a move within the folder; a notice with an empty `path` means "anything in the folder may have
// changed" (notices were lost), so every presenter must treat it as a change of its file.
struct PresenterNotice {
    std::filesystem::path path;
    std::filesystem::path to;
};

// File coordination and presenters: the system's service by which processes take turns on a file
// and learn about each other's changes.
//
// Coordinated accessors of every process of the session are serialised per file: a writer runs
// alone, readers run together but never beside a writer. Accessors that do not coordinate (an
// editor, another device syncing) are not held back, but presenters still hear of their changes.
class FileCoordination {
public:
    virtual ~FileCoordination() = default;

    // Runs `reader` (with the URL to read) once the file may be read. Answers false when the
    // reader was not run; throws `Base::Error` when the coordination itself failed. Blocks while
    // a coordinated writer holds the file.
    virtual bool coordinateReading(const std::filesystem::path &file,
                                   const std::function<void(const std::filesystem::path &)> &reader) = 0;
    // The same for a writer that replaces the file as a whole.
    virtual bool coordinateWriting(const std::filesystem::path &file,
                                   const std::function<void(const std::filesystem::path &)> &writer) = 0;

    // The file's unresolved conflict versions (left by other devices of the cloud drive); none
    // when the version service has no answer.
    virtual std::vector<std::filesystem::path>
    unresolvedConflictVersions(const std::filesystem::path &file) = 0;

    // Registers a presenter of `folder`: `onNotice` runs on a serial queue of its own named
    // `queueName`, one notice at a time and in order, for every change of an item in the folder,
    // whoever made it. The folder need not exist yet. Destroying the subscription unregisters it
    // and waits for a notice in progress.
    virtual Subscription addPresenter(const std::filesystem::path &folder, const std::string &queueName,
                                      std::function<void(const PresenterNotice &)> onNotice) = 0;
};

} // namespace Platform

#pragma once

#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/Runtime/ConfigurationFileMonitor.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// What the work on a person's files (the move of the configuration folder, an import, an export) may
// see of the document in force and the folder that holds it, and the few ways it may change them.
// Main thread only, unless a member says otherwise.
class ConfigurationInForce {
public:
    using MonitorMaker =
        std::function<std::shared_ptr<Quenlar::ConfigurationFileMonitor>(const std::filesystem::path &file)>;

    // The folder in use and the configuration file in it.
    virtual const std::filesystem::path &directory() const = 0;
    virtual std::filesystem::path configurationFile() const = 0;
    // The document in force; none while no good one was loaded.
    virtual const std::optional<Quenlar::ConfigurationDocument> &document() const = 0;

    // A repository of the configuration file in `folder`, not in use yet: the caller's line of file
    // work uses it until `useFolder` hands it to the folder's own line.
    virtual std::shared_ptr<Quenlar::ConfigurationRepository>
    repositoryOf(const std::filesystem::path &folder) const = 0;
    // Makes a monitor of a file, not started, whose changes are re-read once it is in use. Making
    // and starting one looks at the file's folder: both are done on a line of file work.
    virtual MonitorMaker monitorMaker() const = 0;
    // Re-reads wait while they are held (each hold released once): they would read the folder
    // being left. One asked for meanwhile runs when the last hold goes.
    virtual void holdRereads() = 0;
    virtual void releaseRereads() = 0;
    // `folder` becomes the folder in use, read through `repository` and watched by `monitor` (started
    // after the move's last look at the file), which no other line touches from now, with `document`
    // (already there, its schema beside it) in force; the document it replaces is backed up first.
    // `carriesInForce`: `document` is the one in force when the move began, so a change made since goes with
    // the move (it stays in force and is written into the folder).
    virtual void useFolder(const std::filesystem::path &folder,
                           std::shared_ptr<Quenlar::ConfigurationRepository> repository,
                           std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor,
                           const Quenlar::ConfigurationDocument &document, bool inICloud,
                           bool carriesInForce) = 0;
    // Whether the folder in use holds only the cloud drive's placeholder of the file, looked at on
    // the folder's line.
    virtual QFuture<bool> onlyAPlaceholder() = 0;
    // An imported `document` is put in force at once, like a change, and replaces the file in use on
    // the folder's line; the document in force and the file it replaces are backed up first. True
    // once the file holds it and no later act of the person came first; a failed replace rolls back
    // as a failed save does and says why. Throws only what failed before it was put in force.
    virtual QCoro::Task<bool> adoptImported(Quenlar::ConfigurationDocument document) = 0;

    virtual void setStatus(std::string status) = 0;
    virtual void setError(std::optional<std::string> error) = 0;

protected:
    ~ConfigurationInForce() = default;
};

} // namespace Tavrin

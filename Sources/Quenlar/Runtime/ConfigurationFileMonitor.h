#pragma once

#include "Platform/FileCoordination.h"

#include <filesystem>
#include <functional>
#include <string>

namespace Quenlar {

// Tells its owner that the configuration file changed on disk, whoever changed it (another
// device, an editor, the program itself). It presents the file's folder rather than the file, so
// it keeps reporting while the file is replaced, deleted, re-created or not there yet, and
// filters the folder's notices down to the one file. It only says that something happened;
// reading is the owner's business.
//
// `onChange` runs on the presenter's own serial queue and must only hand over to the main thread.
// `start` and `stop` belong to one thread at a time, as registering looks at the folder (the
// configuration folder's line of file work, never the main thread); destroying a started monitor
// unregisters it.
class ConfigurationFileMonitor {
public:
    ConfigurationFileMonitor(Platform::FileCoordination &coordination, const std::filesystem::path &url,
                             const std::string &bundleIdentifier, std::function<void()> onChange);

    const std::filesystem::path &presentedItemURL() const { return presentedItemURL_; }
    bool monitoring() const { return monitoring_; }

    void start();
    void stop();

private:
    void presentedSubitemDidChange(const std::filesystem::path &url) const;
    void presentedSubitemDidMove(const std::filesystem::path &from, const std::filesystem::path &to) const;
    bool isWatched(const std::filesystem::path &url) const;

    Platform::FileCoordination &coordination_;
    std::filesystem::path presentedItemURL_;
    std::string queueName_;
    std::filesystem::path watchedURL_;
    std::function<void()> onChange_;
    bool monitoring_ = false;
    Platform::Subscription registration_;
};

} // namespace Quenlar

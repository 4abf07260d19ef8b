#include "Quenlar/Runtime/ConfigurationFileMonitor.h"

#include "Base/Files.h"

namespace Quenlar {

namespace {

// The folder standardised and the name kept, so that a configuration file that is a symbolic
// link, or one that comes and goes, is the same name in every notice.
std::filesystem::path standardizedItem(const std::filesystem::path &url) {
    return Base::Files::standardized(url.parent_path()) / url.filename();
}

} // namespace

ConfigurationFileMonitor::ConfigurationFileMonitor(Platform::FileCoordination &coordination,
                                                   const std::filesystem::path &url,
                                                   const std::string &bundleIdentifier,
                                                   std::function<void()> onChange)
    : coordination_(coordination), presentedItemURL_(url.parent_path()),
      queueName_(bundleIdentifier + ".configuration-monitor"), watchedURL_(standardizedItem(url)),
      onChange_(std::move(onChange)) {}

void ConfigurationFileMonitor::start() {
    if (monitoring_)
        return;
    monitoring_ = true;
    registration_ = coordination_.addPresenter(presentedItemURL_, queueName_,
                                               [this](const Platform::PresenterNotice &notice) {
                                                   if (notice.to.empty())
                                                       presentedSubitemDidChange(notice.path);
                                                   else
                                                       presentedSubitemDidMove(notice.path, notice.to);
                                               });
}

void ConfigurationFileMonitor::stop() {
    if (!monitoring_)
        return;
    monitoring_ = false;
    registration_.reset();
}

// An empty URL stands for notices that were lost: the file may have changed too.
void ConfigurationFileMonitor::presentedSubitemDidChange(const std::filesystem::path &url) const {
    if (url.empty() || isWatched(url))
        onChange_();
}

void ConfigurationFileMonitor::presentedSubitemDidMove(const std::filesystem::path &from,
                                                       const std::filesystem::path &to) const {
    if (isWatched(from) || isWatched(to))
        onChange_();
}

bool ConfigurationFileMonitor::isWatched(const std::filesystem::path &url) const {
    // A notice of the presented folder names it as it was given: matched by the name alone, without
    // asking the folder, which on a share that stalls would hold the watch's loop, and whoever stops
    // the watch with it (a quit waited seconds for a notice matched on a slow share).
    if (url.parent_path() == presentedItemURL_)
        return url.filename() == watchedURL_.filename();
    return standardizedItem(url) == watchedURL_;
}

} // namespace Quenlar

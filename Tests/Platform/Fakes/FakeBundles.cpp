/*
 * Serves scripted bundles and files from memory. Bundles and files are kept separately, so a
 * resource is found only if its file was added. hold() makes open() block for a path until
 * release(), which lets a test stall a lookup on another thread.
 */
#include "Platform/Fakes/FakeBundles.h"

namespace PlatformFakes {

std::optional<Platform::Bundle> FakeBundles::open(const std::string &path) {
    {
        std::unique_lock held(heldLock_);
        // The condition is checked before waiting and after each wake-up, so a path that is not
        // held passes straight through.
        released_.wait(held, [&] { return !held_.contains(path); });
    }
    auto it = bundles_.find(path);
    if (it == bundles_.end())
        return std::nullopt;
    return it->second;
}

void FakeBundles::hold(const std::string &path) {
    const std::lock_guard held(heldLock_);
    held_.insert(path);
}

void FakeBundles::release(const std::string &path) {
    {
        const std::lock_guard held(heldLock_);
        held_.erase(path);
    }
    // All waiters share one condition variable, so all are woken and each checks its own path
    // again.
    released_.notify_all();
}

std::optional<Platform::Bundle> FakeBundles::mainBundle() {
    // Goes through open(), so a hold on the main bundle's path blocks this call too.
    return open(main_);
}

std::optional<std::string> FakeBundles::pathForResource(const Platform::Bundle &bundle,
                                                        const std::string &name,
                                                        const std::string &extension) {
    const std::string path = bundle.resourcesPath() + "/" + name + (extension.empty() ? "" : "." + extension);
    if (!files_.contains(path))
        return std::nullopt;
    return path;
}

bool FakeBundles::isExecutableFile(const std::string &path) {
    auto it = files_.find(path);
    return it != files_.end() && it->second;
}

void FakeBundles::add(const std::string &path, SystemValues::PlistValue::Dictionary info) {
    bundles_[path] = Platform::Bundle{path, std::move(info)};
}

std::string FakeBundles::addApplication(const std::string &path, const std::string &identifier) {
    add(path, {{"CFBundleIdentifier", identifier}, {"CFBundleExecutable", std::string("App")}});
    addFile(path + "/Contents/MacOS/App", true);
    return "file://" + path;
}

} // namespace PlatformFakes

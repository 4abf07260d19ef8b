#pragma once

#include "Platform/Bundles.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace PlatformFakes {

// Bundles and the files inside them, scripted by path. Nothing touches the disk.
class FakeBundles : public Platform::Bundles {
public:
    std::optional<Platform::Bundle> open(const std::string &path) override;
    std::optional<Platform::Bundle> mainBundle() override;
    std::optional<std::string> pathForResource(const Platform::Bundle &bundle, const std::string &name,
                                               const std::string &extension) override;
    bool isExecutableFile(const std::string &path) override;

    // ---- scripting ----
    // A bundle at `path` with these Info.plist entries.
    void add(const std::string &path, SystemValues::PlistValue::Dictionary info);
    // An application bundle with this identifier and its executable; its file URL.
    std::string addApplication(const std::string &path, const std::string &identifier);
    // The running program's bundle (added before); empty: it runs outside a bundle.
    void setMain(std::string path) { main_ = std::move(path); }
    // A file (a resource, an executable) at a path.
    void addFile(const std::string &path, bool executable = false) { files_[path] = executable; }
    void removeFile(const std::string &path) { files_.erase(path); }
    // Opens of the bundle at `path` wait, as on a share that answers late, until it is released;
    // release what you hold before the fake goes. Any thread may open meanwhile.
    void hold(const std::string &path);
    void release(const std::string &path);

private:
    std::map<std::string, Platform::Bundle> bundles_;
    std::map<std::string, bool> files_; // path -> executable
    std::string main_;
    std::mutex heldLock_;
    std::condition_variable released_;
    std::set<std::string> held_;
};

} // namespace PlatformFakes

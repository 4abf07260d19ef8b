#include "Platform/SimDesktop/SessionBundles.h"

#include "SimDesktop/Protocol/Bundle.h"

#include <stdexcept>
#include <unistd.h>

namespace Platform::Simulated {

namespace {

// A resource name stays inside the resources folder: no separators, no "." or "..".
bool isPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::string SessionBundles::systemForm(const std::filesystem::path &path) const {
    // Only the system's folders have a system name: a bundle elsewhere in the root (the session's
    // temporary folder, a home folder) keeps the path that leads back to it.
    return paths_.systemName(path.lexically_normal().string());
}

std::optional<Bundle> SessionBundles::open(const std::string &path) {
    try {
        const auto read = SimDesktop::Bundle::open(paths_.resolve(path), false);
        return Bundle{systemForm(read.path), read.info};
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

std::optional<Bundle> SessionBundles::mainBundle() {
    const auto folder = SimDesktop::Bundle::enclosingBundle(executable_);
    if (!folder)
        return std::nullopt;
    return open(systemForm(*folder));
}

std::optional<std::string> SessionBundles::pathForResource(const Bundle &bundle, const std::string &name,
                                                           const std::string &extension) {
    if (!isPlainName(name) || (!extension.empty() && !isPlainName(extension)))
        return std::nullopt;
    const std::string path = bundle.resourcesPath() + "/" + name + (extension.empty() ? "" : "." + extension);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(paths_.resolve(path), ec))
        return std::nullopt;
    return path;
}

bool SessionBundles::isExecutableFile(const std::string &path) {
    const std::string resolved = paths_.resolve(path);
    std::error_code ec;
    return std::filesystem::is_regular_file(resolved, ec) && ::access(resolved.c_str(), X_OK) == 0;
}

} // namespace Platform::Simulated

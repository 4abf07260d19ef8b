/*
 * Maps a host and a URL path to a file under folder_/host, or to a redirect. The path is checked
 * as text first, and only a path that passes is looked up on disk.
 */
#include "SimDesktop/ReleaseServer/ReleaseFolder.h"

#include <fstream>
#include <iterator>

namespace SimDesktop {

// Each host has its own sub-folder, so one server plays several hosts of the release channel.
std::optional<std::filesystem::path> ReleaseFolder::inside(const std::string &host,
                                                           const std::string &path) const {
    // Normalising first exposes escapes: "/a/../b.zip" becomes "b.zip", while "/a/../../b" becomes
    // "../b" and is refused for its leading "..".
    const std::filesystem::path relative = std::filesystem::path(path).relative_path().lexically_normal();
    if (host.empty() || host.find('/') != std::string::npos || host.starts_with('.') || relative.empty() ||
        *relative.begin() == "..")
        return std::nullopt;
    return folder_ / host / relative;
}

ReleaseFolder::Answer ReleaseFolder::find(const std::string &host, const std::string &path) const {
    // The query is dropped; without a '?' the whole path is used.
    const auto file = inside(host, path.substr(0, path.find('?')));
    if (!file)
        return {};
    std::error_code error;
    // The redirect is tried first, so it wins over a file of the same name.
    if (std::ifstream redirect(file->string() + ".redirect"); redirect)
        return {302, {}, std::string(std::istreambuf_iterator<char>(redirect), {})};
    if (std::filesystem::is_regular_file(*file, error))
        return {200, *file, {}};
    return {};
}

} // namespace SimDesktop

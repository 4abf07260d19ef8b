/*
 * Lists a folder in two passes, first gathering and ordering paths, then making items of those
 * within the limit.
 */
#include "FolderItems.h"

#include <algorithm>

namespace SimDesktopApps {

std::vector<FolderItem> listFolder(const std::filesystem::path &folder, std::size_t limit,
                                   const std::function<QImage(const std::filesystem::path &)> &iconOf) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    // The error_code forms don't throw: a failure ends the loop and keeps the entries read so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->path().filename().string().starts_with("."))
            paths.push_back(it->path());
    std::sort(paths.begin(), paths.end());
    // Cut after sorting, so the first names stay, and before `iconOf` runs.
    if (paths.size() > limit)
        paths.resize(limit);
    std::vector<FolderItem> items;
    for (const auto &path : paths) {
        const bool application = path.extension() == ".app";
        const std::string name = application ? path.stem().string() : path.filename().string();
        items.push_back({QString::fromStdString(name), iconOf(path)});
    }
    return items;
}

} // namespace SimDesktopApps

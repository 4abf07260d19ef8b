/*
 * Judges paths by their text alone, without looking at the disk. One splitter cuts both entry
 * names and symlink targets at slashes and keeps "..", which the two callers treat differently: a
 * name may not hold it at all, a target only at its front. Accepted names come back as owned
 * strings, ready to be joined into a normalised path.
 */
#include "SimDesktop/UpdateTools/ArchivePath.h"

namespace SimDesktop::UpdateTools::ArchivePath {

namespace {

// The views point into the caller's text, which must outlive them. "a//./b/" gives "a" and "b".
std::vector<std::string_view> rawComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

} // namespace

std::optional<Components> split(std::string_view entryName) {
    if (entryName.empty() || entryName.front() == '/')
        return std::nullopt;
    Components components;
    for (const std::string_view part : rawComponents(entryName)) {
        if (part == "..")
            return std::nullopt;
        components.emplace_back(part);
    }
    if (components.empty())
        return std::nullopt;
    return components;
}

bool symlinkStaysInside(const Components &link, std::string_view target) {
    if (target.empty() || target.front() == '/')
        return false;
    // For a link a/b/c the depth is 2, so ../../x is accepted and ../../../x refused. The link
    // needs at least one component, or the subtraction wraps.
    std::size_t depth = link.size() - 1; // the folder that holds the link
    bool climbing = true;
    for (const std::string_view part : rawComponents(target)) {
        if (part == "..") {
            if (!climbing || depth == 0)
                return false;
            --depth;
        } else {
            climbing = false;
        }
    }
    return true;
}

std::string join(const Components &components) {
    std::string path;
    for (const auto &component : components) {
        if (!path.empty())
            path += '/';
        path += component;
    }
    return path;
}

} // namespace SimDesktop::UpdateTools::ArchivePath

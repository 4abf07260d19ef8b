/*
 * Translates between the names a program uses and the places below the desktop's root, purely by
 * comparing text, without looking at the disk. `resolve` decides which paths are mapped, and
 * `fromSession`, `systemName` and `resolveScript` build on it, so a change to its tables changes
 * them too. With an empty root or "/" text comes back unchanged.
 */
#include "Platform/SystemPaths.h"

#include <array>

namespace Platform {

namespace {

// Folders mapped with everything below them, and single tools mapped by their exact path.
constexpr std::array<std::string_view, 3> mappedFolders = {"/Applications", "/System", "/Library"};
constexpr std::array<std::string_view, 7> mappedTools = {
    "/usr/bin/hidutil", "/usr/bin/defaults", "/usr/bin/killall", "/usr/bin/open",
    "/usr/bin/ditto",   "/usr/bin/codesign", "/usr/sbin/spctl",
};

// The match must end at a slash or at the end of the path: "/Library/Fonts" is under "/Library",
// "/Library2" is not.
bool isUnder(std::string_view path, std::string_view folder) {
    return path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// The end of the text counts as a boundary, so callers may pass the position just past a match.
bool isTokenBoundary(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return true;
    const char c = text[at];
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '"' || c == '\'' ||
           c == ')';
}

} // namespace

SystemPaths::SystemPaths(std::filesystem::path root) : root_(std::move(root)) {}

std::string SystemPaths::resolve(std::string_view path) const {
    const std::string rootText = root_.string();
    // Paths already inside the root return first; otherwise a root such as "/Library/Sim" would be
    // prefixed twice, being itself under a mapped folder.
    if (rootText.empty() || rootText == "/" || isUnder(path, rootText))
        return std::string(path);
    for (const auto folder : mappedFolders)
        if (isUnder(path, folder))
            return rootText + std::string(path);
    for (const auto tool : mappedTools)
        if (path == tool)
            return rootText + std::string(path);
    return std::string(path);
}

std::string SystemPaths::fromSession(std::string_view path) const {
    const std::string rootText = root_.string();
    if (rootText.empty() || rootText == "/" || !path.starts_with('/') || isUnder(path, rootText) ||
        resolve(path) != path)
        return std::string(path);
    // Normalised first, so that no ".." climbs out of the root.
    const std::string inside = std::filesystem::path(path).lexically_normal().string();
    // With root "/r", "/../tmp/a" becomes "/r/tmp/a", and "/" becomes "/r" without a trailing
    // slash.
    return inside == "/" ? rootText : rootText + inside;
}

std::string SystemPaths::systemName(std::string_view path) const {
    const std::string rootText = root_.string();
    if (rootText.empty() || rootText == "/" || path.size() <= rootText.size() || !isUnder(path, rootText))
        return std::string(path);
    const std::string_view system = path.substr(rootText.size());
    // The short name is used only if it resolves back to the same path. With root "/r",
    // "/r/Library/a" becomes "/Library/a", but "/r/tmp/a" stays, since "/tmp/a" is not mapped.
    return resolve(system) == path ? std::string(system) : std::string(path);
}

std::string SystemPaths::sessionPath(std::string_view path) const {
    const std::string rootText = root_.string();
    if (rootText.empty() || rootText == "/" || !isUnder(path, rootText))
        return std::string(path);
    return path.size() == rootText.size() ? "/" : std::string(path.substr(rootText.size()));
}

std::string SystemPaths::sessionText(std::string_view text) const {
    const std::string rootText = root_.string();
    // An empty root must leave here: searching for an empty string would match at the same place
    // forever.
    if (rootText.empty() || rootText == "/")
        return std::string(text);
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(rootText, at)) != std::string_view::npos;) {
        const std::size_t end = found + rootText.size();
        // The root's name within a longer path, or a folder's whose name only starts like it, is
        // left as it is.
        const bool startsPath = found == 0 || isTokenBoundary(text, found - 1) || text[found - 1] == '(' ||
                                static_cast<unsigned char>(text[found - 1]) >= 0x80;
        const bool endsRoot = end == text.size() || text[end] == '/' || isTokenBoundary(text, end) ||
                              static_cast<unsigned char>(text[end]) >= 0x80;
        out.append(text.substr(at, found - at));
        // A slash after the root already begins the shortened path, so only a root standing alone
        // adds one. With root "/r", "in /r/a" gives "in /a", "in /r" gives "in /", and "/r2"
        // stays.
        if (startsPath && endsRoot && (end == text.size() || text[end] != '/'))
            out += '/';
        else if (!startsPath || !endsRoot)
            out.append(rootText);
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

std::string SystemPaths::resolveScript(std::string_view script) const {
    constexpr std::string_view token = "/usr/bin/open";
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = script.find(token, at);
        if (found == std::string_view::npos) {
            out.append(script.substr(at));
            return out;
        }
        // Whole tokens only: "/usr/bin/open x" is rewritten, "/usr/bin/opener" and
        // "/opt/usr/bin/open" are copied as they are.
        const bool startsToken = found == 0 || isTokenBoundary(script, found - 1) || script[found - 1] == '(';
        const bool endsToken = isTokenBoundary(script, found + token.size());
        out.append(script.substr(at, found - at));
        out.append(startsToken && endsToken ? resolve(token) : std::string(token));
        at = found + token.size();
    }
}

} // namespace Platform

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace SimDesktop {

// What the release server answers for a path: a file of its folder, a redirect written beside
// where the file would be ("<name>.redirect" holds the Location), or nothing. Paths that would
// leave the folder find nothing.
class ReleaseFolder {
public:
    struct Answer {
        int status = 404;
        std::filesystem::path file; // 200
        std::string location;       // 302
    };

    explicit ReleaseFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    Answer find(const std::string &host, const std::string &path) const;

private:
    std::optional<std::filesystem::path> inside(const std::string &host, const std::string &path) const;

    std::filesystem::path folder_;
};

} // namespace SimDesktop

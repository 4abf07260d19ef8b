#include "SimDesktop/Server/System/ToolInstall.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Protocol/OwnExecutable.h"
#include "SimDesktop/Server/System/FileUtil.h"

#include <fstream>
#include <string>

namespace SimDesktop {

namespace {

std::filesystem::path manifest(const char *name) {
    const auto folder = selfDirectory();
    return folder.empty() ? folder : folder / name;
}

// A path below the root that stays below it.
bool contained(const std::filesystem::path &below) {
    if (below.empty() || below.is_absolute())
        return false;
    for (const auto &part : below)
        if (part == "..")
            return false;
    return true;
}

// An application is installed whole: the bundle its built executable sits in, as real folders
// with hard-linked files. A running application's bundle is where its executable lies, so the
// desktop must find the installed one there, not behind a link into the build tree.
void installBundle(const std::filesystem::path &executable, const std::filesystem::path &target) {
    const auto bundle = Bundle::enclosingBundle(executable);
    if (!bundle)
        return;
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec))
        std::filesystem::remove(target, ec);
    FileUtil::createDirectories(target);
    for (auto it = std::filesystem::recursive_directory_iterator(*bundle, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto place = target / std::filesystem::relative(it->path(), *bundle);
        if (it->is_directory())
            FileUtil::createDirectories(place);
        else if (it->is_regular_file())
            FileUtil::linkOrCopy(it->path(), place);
    }
}

} // namespace

void ToolInstall::install(const std::filesystem::path &root, bool fixtureApplications) {
    // The tools the server is built with, then the fixture applications, which it does not wait
    // for (a build of the server alone never builds the Qt fixtures; what is not built is skipped).
    for (const bool fixtures : {false, true}) {
        std::ifstream list(manifest(fixtures ? "simdesk-root-apps.txt" : "simdesk-root-installs.txt"));
        for (std::string line; std::getline(list, line);) {
            const auto split = line.rfind('=');
            if (split == std::string::npos)
                continue;
            const std::filesystem::path built = line.substr(0, split);
            const std::filesystem::path below = line.substr(split + 1);
            if (!contained(below))
                continue;
            const std::filesystem::path target = root / below;
            std::error_code ec;
            if (fixtures && !fixtureApplications) {
                std::filesystem::remove_all(target, ec);
                continue;
            }
            if (!std::filesystem::exists(built))
                continue;
            FileUtil::createDirectories(target.parent_path());
            if (below.extension() == ".app") {
                installBundle(built, target);
                continue;
            }
            if (std::filesystem::is_symlink(target, ec) && std::filesystem::read_symlink(target, ec) == built)
                continue;
            std::filesystem::remove(target, ec);
            std::filesystem::create_symlink(built, target, ec);
        }
    }
}

void ToolInstall::remove(const std::filesystem::path &root, const std::filesystem::path &below) {
    if (!contained(below))
        return;
    std::error_code ec;
    std::filesystem::remove(root / below, ec);
}

} // namespace SimDesktop

#include "SimDesktop/Server/System/RuntimeFolder.h"

#include "SimDesktop/Server/System/FileUtil.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

constexpr const char *LockFile = "server.lock";
constexpr const char *ProgramsFolder = "programs";
// In a folder outside the root: the root it belongs to.
constexpr const char *RootFile = "root";

// A folder only this user can enter: refused when it is a symlink, foreign-owned or open to others.
void checkPrivateFolder(const std::filesystem::path &folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        throw std::runtime_error("cannot inspect " + folder.string());
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw std::runtime_error("refusing runtime folder " + folder.string() + ": not a plain folder");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error("refusing runtime folder " + folder.string() + ": owned by another user");
    if ((st.st_mode & 07777) != 0700)
        throw std::runtime_error("refusing runtime folder " + folder.string() + ": its mode is not 0700");
}

bool namesRoot(const std::filesystem::path &folder, const std::filesystem::path &root) {
    std::ifstream in(folder / RootFile);
    const std::string named((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    return named == std::filesystem::weakly_canonical(root, ec).string();
}

// A runtime folder of ours outside the root (long roots), named like `pattern` (mkdtemp's), goes
// with what a server puts in it; anything else there keeps it, so a path read from session.json
// can never remove more than a server's own files. With `root` given, only a folder that names
// that root goes: the caller holds that root's lock, so no live server uses it, whereas a folder
// copied from another root's session.json may be a running session's. Everything in it is removed
// through the folder's own descriptor and never through a link: one planted as or in `windows`
// leads nowhere.
void removeRuntimeFolder(const std::filesystem::path &folder, const std::filesystem::path &pattern,
                         const std::filesystem::path &root = {}) {
    const std::string name = folder.filename().string();
    const std::string prefix = pattern.filename().string().substr(0, 8); // "simdesk-"
    if (folder.empty() || folder.parent_path() != pattern.parent_path() || name.size() != 14 ||
        name.rfind(prefix, 0) != 0)
        return;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    const bool ours =
        ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (root.empty() || namesRoot(folder, root));
    if (ours) {
        for (const char *entry : {"app", "control", RootFile})
            FileUtil::removeAt(fd, entry, 0);
        FileUtil::removeAt(fd, ProgramsFolder);
        FileUtil::removeAt(fd, "windows", 1); // the window images
    }
    ::close(fd);
    if (ours)
        ::rmdir(folder.c_str());
}

} // namespace

std::filesystem::path RuntimeFolder::programsFolder() const {
    return path_ / ProgramsFolder;
}

RuntimeFolder::~RuntimeFolder() {
    if (created_)
        removeRuntimeFolder(path_, path_.parent_path() / "simdesk-XXXXXX");
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

// One server per root: the lock in the root's own runtime folder is held while this server runs,
// so a second one refuses before it touches anything of the first.
void RuntimeFolder::claim(const std::filesystem::path &root) {
    const std::filesystem::path run = root / "private" / "var" / "run";
    std::filesystem::create_directories(run.parent_path());
    if (::mkdir(run.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + run.string() + ": " + std::strerror(errno));
    checkPrivateFolder(run);
    lockFd_ = ::open((run / LockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        throw std::runtime_error("cannot lock " + run.string() + ": " + std::strerror(errno));
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("a desktop server already runs on " + root.string());
}

// The runtime folder holds what the last server left (sockets, window images): with the root
// claimed, all of it is stale and goes, so a new window never shows an old one's pixels.
void RuntimeFolder::prepare(const std::filesystem::path &root, const std::string &recorded) {
    std::filesystem::path wanted = root / "private" / "var" / "run";
    if ((wanted / "control").string().size() > 107) {
        const char *xdg = std::getenv("XDG_RUNTIME_DIR");
        std::string base = (xdg && *xdg ? std::string(xdg) : std::string("/tmp")) + "/simdesk-XXXXXX";
        removeRuntimeFolder(recorded, base, root);
        if (!::mkdtemp(base.data()))
            throw std::runtime_error("cannot create a runtime folder: " + std::string(std::strerror(errno)));
        wanted = base;
        created_ = true;
        std::error_code ec;
        std::ofstream(wanted / RootFile) << std::filesystem::weakly_canonical(root, ec).string();
        SessionConfig::record(root, "runtimeDirectory", wanted.string());
    }
    checkPrivateFolder(wanted);
    // A program of the session that just ended may still be writing its last window image here (it
    // ends once it sees its connection gone), so files come and go under the removal.
    for (const auto &entry : std::filesystem::directory_iterator(wanted))
        if (entry.path().filename() != LockFile && entry.path().filename() != RootFile)
            FileUtil::removeRetrying(entry.path());
    path_ = wanted;
    if (::mkdir(programsFolder().c_str(), 0700) != 0)
        throw std::runtime_error("cannot create " + programsFolder().string() + ": " + std::strerror(errno));
}

} // namespace SimDesktop

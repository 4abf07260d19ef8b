/*
 * Writes, reads, installs and removes files with plain POSIX calls where the standard library
 * gives too little control. Writing goes through a temporary file so that readers see the old or
 * the new content and no mixture. Removal is built in layers: `removeAt` does the recursive work
 * relative to an open folder, `removeTree` starts it from a path, and `removeRetrying` repeats it
 * while other processes still add files. The removal functions return error codes up to that last
 * layer, which throws.
 */
#include "SimDesktop/Server/System/FileUtil.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace SimDesktop::FileUtil {

void writeAtomically(const std::filesystem::path &path, std::string_view bytes, unsigned mode) {
    // The temporary file shares the target's folder because a rename is atomic only within one
    // file system.
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    // mkstemp creates the file as 0600; fchmod sets exactly `mode`, whatever the umask is, before
    // the file gets its final name.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        // One call may take fewer bytes than asked, so `done` advances by what was written.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Saved before close and unlink, which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (ok)
            err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(err));
    }
}

bool readFile(const std::filesystem::path &path, std::string &out, std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // The size is checked before appending, so `out` never exceeds `maxBytes`, and a file of
        // exactly that size still succeeds. Past the limit n is positive, which makes the result
        // false; `out` then holds the part read so far.
        if (n <= 0 || out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return n == 0;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

void createDirectories(const std::filesystem::path &path, unsigned mode) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
        throw std::runtime_error("cannot create " + path.string() + ": " + ec.message());
    ::chmod(path.c_str(), mode);
}

void linkOrCopy(const std::filesystem::path &from, const std::filesystem::path &to) {
    std::error_code ec;
    // link refuses an existing target, so the old entry goes first. An error here is ignored
    // because the link or copy below then reports the trouble.
    std::filesystem::remove(to, ec);
    if (::link(from.c_str(), to.c_str()) == 0)
        return;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw std::runtime_error("cannot install " + to.string() + ": " + ec.message());
    ::chmod(to.c_str(), 0755);
}

std::error_code removeAt(int folder, const std::string &name, int depth) {
    const auto failed = [] { return std::error_code(errno, std::generic_category()); };
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        if (errno != ELOOP && errno != ENOTDIR)
            return failed();
        // A link (to a folder or not) or a file: the entry itself goes.
        return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT ? std::error_code() : failed();
    }
    // On success the listing owns `fd`: closedir closes it, and it must stay open until the
    // recursion below is done with it.
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        const auto error = failed();
        ::close(fd);
        return error;
    }
    // Listed first, removed after: entries removed while the listing runs could be skipped.
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    std::error_code first;
    // A negative depth never counts up to 0, so -1 descends without limit. With depth 1 the
    // folder's files go, and a subfolder goes only if it is empty.
    if (depth != 0)
        for (const auto &entry : names)
            if (const auto error = removeAt(fd, entry, depth - 1); error && !first)
                first = error;
    ::closedir(listing);
    // A folder that still holds something fails here; that error is returned only if no entry
    // failed before it.
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && !first)
        first = failed();
    return first;
}

std::error_code removeTree(const std::filesystem::path &path) {
    return removeAt(AT_FDCWD, path.string());
}

void removeRetrying(const std::filesystem::path &path,
                    const std::function<std::error_code(const std::filesystem::path &)> &remove) {
    for (int attempt = 0;; ++attempt) {
        const auto error = remove(path);
        struct stat st {};
        // An error does not matter once the path is gone. lstat makes a dangling link count as
        // still standing.
        if (!error || (::lstat(path.c_str(), &st) != 0 && errno == ENOENT))
            return;
        // Attempts 0 to 50 make 51 tries with 50 waits between them, about half a second of
        // waiting.
        if (attempt == 50)
            throw std::filesystem::filesystem_error("cannot remove", path, error);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace SimDesktop::FileUtil

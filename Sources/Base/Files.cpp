#include "Base/Files.h"

#include "Base/Error.h"
#include "Base/FileAttributes.h"
#include "Base/SystemErrorText.h"
#include "Base/Uuid.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace Base::Files {

namespace {

constexpr const char *filesErrorDomain = "Tavrin.Files";

std::string reason(int error) {
    return SystemErrorText::ofErrno(error);
}

[[noreturn]] void failWrite(const std::filesystem::path &path, int error) {
    throw Error(filesErrorDomain, error, "无法写入文件“" + path.string() + "”：" + reason(error));
}

[[noreturn]] void failRead(const std::filesystem::path &path, int error, const std::string &why) {
    throw Error(filesErrorDomain, error, "无法读取文件“" + path.string() + "”：" + why);
}

// Closes on every path out. A written file is synced before, so close() has nothing left to fail.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

constexpr const char *temporarySuffix = ".tmp";

std::string temporaryPrefix(const std::filesystem::path &path) {
    return "." + path.filename().string() + ".";
}

// Where a write lands: `name` relative to the folder `folder` (`AT_FDCWD`: a path as written).
struct Place {
    int folder = AT_FDCWD;
    std::filesystem::path name;
};

// Creates a new file beside `place` with a name no other writer uses, locked for as long as its
// writer holds it open: `removeTemporaries` leaves a locked one alone.
std::pair<std::filesystem::path, int> createTemporary(const Place &place, unsigned mode) {
    const auto &path = place.name;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (int attempt = 0;; ++attempt) {
        auto temporary = folder / (temporaryPrefix(path) + Uuid::random().string() + temporarySuffix);
        const int fd =
            ::openat(place.folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(mode));
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return {std::move(temporary), fd};
        }
        if (errno != EEXIST || attempt == 10)
            throw std::system_error(errno, std::generic_category());
    }
}

void syncFolder(const Place &place) {
    const auto &path = place.name;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    Descriptor fd(::openat(place.folder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        throw std::system_error(errno, std::generic_category());
    // Some file systems cannot sync a folder (EINVAL); the rename is then as durable as they allow.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        throw std::system_error(errno, std::generic_category());
}

// Copies at most `maxBytes`; a source that holds more fails with EFBIG.
void copyAll(int from, int to, std::uint64_t maxBytes) {
    char buffer[65536];
    std::uint64_t copied = 0;
    while (true) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category());
        if (n == 0)
            return;
        copied += static_cast<std::uint64_t>(n);
        if (copied > maxBytes)
            throw std::system_error(EFBIG, std::generic_category());
        writeAll(to, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

// Gives the file at `from` the name `to` unless something is there already: one rename that
// refuses an existing target, or a hard link (which refuses one too) and the removal of the old name
// where the file system cannot rename that way.
void moveIntoPlace(const std::filesystem::path &from, const std::filesystem::path &to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throw std::system_error(errno, std::generic_category());
#endif
    if (::link(from.c_str(), to.c_str()) != 0)
        throw std::system_error(errno, std::generic_category());
    ::unlink(from.c_str());
}

} // namespace

namespace {

// The regular file a write replaces, whose attributes the new file takes: its status, and a path
// its extended attributes are read through.
struct Model {
    bool found = false;
    struct stat info {};
    std::filesystem::path attributes;
};

// Writes `bytes` as `writeAtomically` does at `place` (`shown` in a message), the new file taking
// what `model` has unless a `mode` is given.
void writeAt(const Place &place, const std::filesystem::path &shown, std::string_view bytes,
             std::optional<unsigned> mode, const Model &model) {
    std::filesystem::path temporary;
    try {
        auto [name, rawFd] = createTemporary(place, mode.value_or(0644));
        temporary = std::move(name);
        Descriptor fd(rawFd);
        // A file the user keeps private stays private: the new one takes over what the replaced one
        // had, exactly (the umask is not applied again).
        if (!mode && model.found)
            FileAttributes::keep(fd.get(), model.attributes, model.info);
        writeAll(fd.get(), bytes);
        // Synced, so a late write error cannot hide in close(); the descriptor stays open, and the
        // temporary locked, until it has its name.
        if (::fsync(fd.get()) != 0)
            throw std::system_error(errno, std::generic_category());
        if (::renameat(place.folder, temporary.c_str(), place.folder, place.name.c_str()) != 0)
            throw std::system_error(errno, std::generic_category());
        temporary.clear();
        syncFolder(place);
    } catch (const std::system_error &error) {
        if (!temporary.empty())
            ::unlinkat(place.folder, temporary.c_str(), 0);
        failWrite(shown, error.code().value());
    }
}

void writeLike(const std::filesystem::path &path, std::string_view bytes, std::optional<unsigned> mode,
               const std::filesystem::path &model) {
    if (path.empty() || !path.has_filename())
        failWrite(path, EINVAL);
    Model replaced{.attributes = model};
    replaced.found = ::stat(model.c_str(), &replaced.info) == 0 && S_ISREG(replaced.info.st_mode);
    writeAt({AT_FDCWD, path}, path, bytes, mode, replaced);
}

// A name that stays in the folder it is given with: one component, no "/", "." or "..".
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

void writeAtomically(const std::filesystem::path &path, std::string_view bytes,
                     std::optional<unsigned> mode) {
    writeLike(path, bytes, mode, path);
}

void writeAtomicallyLike(const std::filesystem::path &path, std::string_view bytes,
                         const std::filesystem::path &model) {
    writeLike(path, bytes, std::nullopt, model);
}

void writeAtomically(const HeldFolder &folder, const std::string &name, std::string_view bytes) {
    const auto shown = folder.path() / name;
    if (!folder || !plainName(name))
        failWrite(shown, EINVAL);
    // Only a regular file at the name itself lends its attributes, never what a link there leads to;
    // its extended attributes are read through the descriptor of that very file.
    Model replaced;
    const Descriptor file(::openat(folder.descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() >= 0 && ::fstat(file.get(), &replaced.info) == 0 && S_ISREG(replaced.info.st_mode)) {
        replaced.found = true;
        replaced.attributes = "/proc/self/fd/" + std::to_string(file.get());
    }
    writeAt({folder.descriptor(), name}, shown, bytes, std::nullopt, replaced);
}

void linkFile(const std::filesystem::path &from, const std::filesystem::path &to) {
    try {
        if (::link(from.c_str(), to.c_str()) != 0)
            throw std::system_error(errno, std::generic_category());
        syncFolder({AT_FDCWD, to});
    } catch (const std::system_error &error) {
        throw Error(filesErrorDomain, error.code().value(),
                    "无法移动文件“" + from.string() + "”到“" + to.string() + "”：" +
                        reason(error.code().value()));
    }
}

namespace {

int openForReading(const std::filesystem::path &path) {
    // O_NONBLOCK so that opening a FIFO does not wait for a writer; it has no effect on the
    // regular files that are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        failRead(path, errno, reason(errno));
    return fd;
}

// The size of the open file, which must be a regular one.
std::uint64_t regularFileSize(const std::filesystem::path &path, int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        failRead(path, errno, reason(errno));
    if (S_ISDIR(info.st_mode))
        failRead(path, EISDIR, reason(EISDIR));
    if (!S_ISREG(info.st_mode))
        failRead(path, EINVAL, "不是普通文件");
    return static_cast<std::uint64_t>(info.st_size);
}

// Reads the next piece into `buffer`; 0 at the end.
std::size_t readPiece(const std::filesystem::path &path, int fd, char *buffer, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            failRead(path, errno, reason(errno));
    }
}

constexpr std::size_t pieceSize = 65536;

} // namespace

namespace {

// The whole of an opened regular file of `size` bytes, at most `maxBytes`.
std::string readOpened(const std::filesystem::path &path, int fd, std::uint64_t size,
                       std::uint64_t maxBytes) {
    const auto tooLarge = [&] { failRead(path, EFBIG, "文件超过 " + std::to_string(maxBytes) + " 字节"); };
    if (size > maxBytes)
        tooLarge();
    std::string result;
    result.reserve(static_cast<std::size_t>(size));
    char buffer[pieceSize];
    while (const auto n = readPiece(path, fd, buffer, sizeof buffer)) {
        if (n > maxBytes - result.size())
            tooLarge();
        result.append(buffer, n);
    }
    return result;
}

} // namespace

std::string readAll(const std::filesystem::path &path, std::uint64_t maxBytes) {
    const Descriptor fd(openForReading(path));
    return readOpened(path, fd.get(), regularFileSize(path, fd.get()), maxBytes);
}

std::string readOwn(const std::filesystem::path &path, std::uint64_t maxBytes) {
    // O_NONBLOCK so that a FIFO planted at the name does not wait for a writer.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0)
        failRead(path, errno, errno == ELOOP ? std::string("它是一个链接") : reason(errno));
    const auto size = regularFileSize(path, fd.get());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        failRead(path, errno, reason(errno));
    if (info.st_uid != ::geteuid())
        failRead(path, EPERM, "它不属于当前用户");
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        failRead(path, EPERM, "其他用户可以写入它");
    return readOpened(path, fd.get(), size, maxBytes);
}

namespace {

// Whether the opened file `path` holds exactly `bytes`.
bool holdsOpened(const std::filesystem::path &path, int fd, std::string_view bytes) {
    if (regularFileSize(path, fd) != bytes.size())
        return false;
    // A file that changes while it is read is compared as read: longer or shorter is different.
    char buffer[pieceSize];
    while (const auto n = readPiece(path, fd, buffer, sizeof buffer)) {
        if (n > bytes.size() || std::string_view(buffer, n) != bytes.substr(0, n))
            return false;
        bytes.remove_prefix(n);
    }
    return bytes.empty();
}

} // namespace

bool holds(const std::filesystem::path &path, std::string_view bytes) {
    const Descriptor fd(openForReading(path));
    return holdsOpened(path, fd.get(), bytes);
}

bool holds(const HeldFolder &folder, const std::string &name, std::string_view bytes) {
    const auto shown = folder.path() / name;
    if (!folder || !plainName(name))
        failRead(shown, EINVAL, reason(EINVAL));
    // O_NONBLOCK so that a FIFO at the name does not wait for a writer.
    const Descriptor fd(
        ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0 && errno == ELOOP)
        return false;
    if (fd.get() < 0)
        failRead(shown, errno, reason(errno));
    return holdsOpened(shown, fd.get(), bytes);
}

void createDirectories(const std::filesystem::path &path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // An existing file in the way is not "an existing folder is fine".
    if (!error && !std::filesystem::is_directory(path))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw Error(filesErrorDomain, error.value(),
                    "无法创建文件夹“" + path.string() + "”：" + SystemErrorText::of(error));
}

void copyFile(const std::filesystem::path &from, const std::filesystem::path &to, std::uint64_t maxBytes) {
    std::filesystem::path temporary;
    try {
        // O_NONBLOCK so that a FIFO at the source is refused below instead of waiting for a writer.
        Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        if (source.get() < 0 || ::fstat(source.get(), &info) != 0)
            throw std::system_error(errno, std::generic_category());
        if (!S_ISREG(info.st_mode))
            throw std::system_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, std::generic_category());
        if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
            throw std::system_error(EFBIG, std::generic_category());
        auto [name, rawFd] = createTemporary({AT_FDCWD, to}, info.st_mode & 0777);
        temporary = std::move(name);
        Descriptor target(rawFd);
        copyAll(source.get(), target.get(), maxBytes);
        // As in `writeAtomically`: synced, and locked until it has its name.
        if (::fsync(target.get()) != 0)
            throw std::system_error(errno, std::generic_category());
        moveIntoPlace(temporary, to);
        temporary.clear();
        syncFolder({AT_FDCWD, to});
    } catch (const std::system_error &error) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        throw Error(filesErrorDomain, error.code().value(),
                    "无法复制文件“" + from.string() + "”到“" + to.string() + "”：" +
                        reason(error.code().value()));
    }
}

namespace {

// Only a name this writer gives: the prefix, an upper-case UUID as `Uuid::string` writes it, the
// suffix. A user's ".<name>.notes.tmp" beside the file is never one.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
    const std::string_view suffix = temporarySuffix;
    if (!name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const auto middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto uuid = Uuid::parse(middle);
    return uuid && uuid->string() == middle;
}

} // namespace

void removeTemporaries(const std::filesystem::path &path) {
    const std::string prefix = temporaryPrefix(path);
    std::error_code error;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (!isTemporaryName(name, prefix))
            continue;
        // What a writer leaves is its own regular file with no other name; anything else at such a
        // name was put there by someone else. Its writer's lock ended with the writer; a temporary
        // still locked is in use.
        Descriptor fd(::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
            info.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry->path().c_str());
    }
}

std::filesystem::path standardized(const std::filesystem::path &path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    auto result = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        result = absolute;
    result = result.lexically_normal();
    // "/a/b/" and "/a/b" name the same thing; keep one spelling.
    if (!result.has_filename() && result.has_relative_path())
        result = result.parent_path();
    return result;
}

std::string lastPathComponent(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos)
        return path.empty() ? "" : "/";
    const auto trimmed = path.substr(0, end + 1);
    const auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    const std::string component = lastPathComponent(path);
    const auto dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return component.substr(dot + 1);
}

} // namespace Base::Files

#include "Base/Files.h"

#include "Base/Error.h"
#include "Base/SystemErrorText.h"
#include "Base/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace Base::Files {

namespace {

constexpr const char *errorDomain = "Tavrin.Files";

std::string reason(int error) {
    return SystemErrorText::ofErrno(error);
}

[[noreturn]] void failWrite(const std::filesystem::path &path, int error) {
    throw Error(errorDomain, error, "无法写入文件“" + path.string() + "”：" + reason(error));
}

[[noreturn]] void failRead(const std::filesystem::path &path, int error, const std::string &why) {
    throw Error(errorDomain, error, "无法读取文件“" + path.string() + "”：" + why);
}

// Closes on every path out; a failing close() of a written file is checked explicitly.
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
    int release() { return std::exchange(fd_, -1); }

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

// Creates a new file beside `path` with a name no other writer uses.
std::pair<std::filesystem::path, int> createTemporary(const std::filesystem::path &path, unsigned mode) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (int attempt = 0;; ++attempt) {
        auto temporary = folder / ("." + path.filename().string() + "." + Uuid::random().string() + ".tmp");
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0)
            return {std::move(temporary), fd};
        if (errno != EEXIST || attempt == 10)
            throw std::system_error(errno, std::generic_category());
    }
}

void syncFolder(const std::filesystem::path &path) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        throw std::system_error(errno, std::generic_category());
    // Some file systems cannot sync a folder (EINVAL); the rename is then as durable as they allow.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        throw std::system_error(errno, std::generic_category());
}

} // namespace

void writeAtomically(const std::filesystem::path &path, std::string_view bytes, unsigned mode) {
    if (path.empty() || !path.has_filename())
        failWrite(path, EINVAL);
    std::filesystem::path temporary;
    try {
        auto [name, rawFd] = createTemporary(path, mode);
        temporary = std::move(name);
        Descriptor fd(rawFd);
        writeAll(fd.get(), bytes);
        if (::fsync(fd.get()) != 0)
            throw std::system_error(errno, std::generic_category());
        if (::close(fd.release()) != 0)
            throw std::system_error(errno, std::generic_category());
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw std::system_error(errno, std::generic_category());
        temporary.clear();
        syncFolder(path);
    } catch (const std::system_error &error) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        failWrite(path, error.code().value());
    }
}

std::string readAll(const std::filesystem::path &path, std::uint64_t maxBytes) {
    // O_NONBLOCK so that opening a FIFO does not wait for a writer; it has no effect on the
    // regular files that are read.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        failRead(path, errno, reason(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        failRead(path, errno, reason(errno));
    if (S_ISDIR(info.st_mode))
        failRead(path, EISDIR, reason(EISDIR));
    if (!S_ISREG(info.st_mode))
        failRead(path, EINVAL, "不是普通文件");
    const auto tooLarge = [&] { failRead(path, EFBIG, "文件超过 " + std::to_string(maxBytes) + " 字节"); };
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        tooLarge();

    std::string result;
    result.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failRead(path, errno, reason(errno));
        }
        if (n == 0)
            return result;
        if (static_cast<std::uint64_t>(n) > maxBytes - result.size())
            tooLarge();
        result.append(buffer, static_cast<std::size_t>(n));
    }
}

void createDirectories(const std::filesystem::path &path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // An existing file in the way is not "an existing folder is fine".
    if (!error && !std::filesystem::is_directory(path))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw Error(errorDomain, error.value(),
                    "无法创建文件夹“" + path.string() + "”：" + SystemErrorText::of(error));
}

void copyFile(const std::filesystem::path &from, const std::filesystem::path &to) {
    std::error_code error;
    if (!std::filesystem::copy_file(from, to, error) && !error)
        error = std::make_error_code(std::errc::file_exists);
    if (error)
        throw Error(errorDomain, error.value(),
                    "无法复制文件“" + from.string() + "”到“" + to.string() + "”：" +
                        SystemErrorText::of(error));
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

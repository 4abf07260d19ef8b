#include "Quenlar/Runtime/ConfigurationRepository.h"

#include "Base/Files.h"
#include "Base/SystemErrorText.h"
#include "LunketCore/ConfigurationError.h"

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

namespace Quenlar {

namespace {

constexpr const char *conflictVersionsText = "iCloud 配置存在冲突版本，请在访达中处理后重新加载。";
constexpr const char *tooLargeText = "配置文件超过 5 MB。";
constexpr const char *readNotRunText = "无法读取配置目录。";
constexpr const char *writeNotRunText = "无法写入配置目录。";
constexpr const char *changedOutsideText = "配置已被其它设备或程序修改，请重新加载后再编辑。";
constexpr const char *replaceNotRunText = "无法替换配置文件。";
constexpr const char *cannotSetAsidePrefix = "现有配置文件超过 5 MB，无法移入备份文件夹（";
constexpr const char *cannotSetAsideSuffix = "），已保留原文件。请先将它移出配置目录，再重试。";

[[noreturn]] void fail(std::string_view text) {
    throw LunketCore::ConfigurationError::invalid(std::string(text));
}

// The file as the optimistic write sees it: compared with the expected bytes as it is read, without
// reading a file whose size alone shows that it differs.
bool holdsExpected(const std::filesystem::path &url, const std::optional<std::string> &expected) {
    std::error_code error;
    const bool exists = std::filesystem::exists(url, error);
    if (error) // not "missing": a file that cannot be looked at is never written over
        throw Base::Error("Tavrin.Files", error.value(),
                          "无法读取文件“" + url.string() + "”：" + Base::SystemErrorText::of(error));
    // Nor is a link whose target is missing: the link is the user's choice.
    if (!exists && std::filesystem::is_symlink(std::filesystem::symlink_status(url, error)))
        throw Base::Error("Tavrin.Files", ENOENT,
                          "无法读取文件“" + url.string() + "”：" + Base::SystemErrorText::ofErrno(ENOENT));
    if (!exists)
        return !expected;
    return expected && Base::Files::holds(url, *expected);
}

// Runs `accessor` through `coordinate` and makes its outcome the caller's: the accessor's failure
// is thrown after the coordination ended, and an accessor that never ran throws `notRunText`.
template <typename Coordinate>
void coordinated(Coordinate &&coordinate, const std::function<void(const std::filesystem::path &)> &accessor,
                 std::string_view notRunText) {
    bool done = false;
    std::exception_ptr failure;
    const bool ran = coordinate(
        std::function<void(const std::filesystem::path &)>([&](const std::filesystem::path &target) {
            try {
                accessor(target);
                done = true;
            } catch (...) {
                failure = std::current_exception();
            }
        }));
    if (failure)
        std::rethrow_exception(failure);
    if (!ran || !done)
        fail(notRunText);
}

// The file a write replaces: the target of a link at the name (a configuration kept in another
// folder, linked from here), so the link stays. A link to nothing is left to the write's checks.
std::filesystem::path writtenFile(const std::filesystem::path &url) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(url, error)))
        return url;
    auto target = std::filesystem::canonical(url, error);
    return error ? url : target;
}

// Writes `bytes` in place of the file at `target`, or of the file a link there points to.
void writeReplacing(const std::filesystem::path &target, std::string_view bytes) {
    const auto file = writtenFile(target);
    Base::Files::removeTemporaries(file);
    Base::Files::writeAtomically(file, bytes);
}

// A file over the cap was never a configuration this program could load: copying gigabytes of it
// would hold up the main thread and fill the disk, so the whole file becomes the backup by a second
// name, and `bytes` take its place with its permissions and attributes by one rename. The name is
// never empty: a process killed at any step leaves the old file or the new one there (and the old
// one in the backups once it was linked). Where no second name can be given (the backups on another
// file system, one without hard links) nothing changes; a failed write takes the backup name away.
void setAsideAndWrite(const std::filesystem::path &file, std::string_view bytes,
                      const std::filesystem::path &aside) {
    try {
        Base::Files::linkFile(file, aside);
    } catch (const Base::Error &error) {
        fail(cannotSetAsidePrefix + Base::SystemErrorText::ofErrno(static_cast<int>(error.code())) +
             cannotSetAsideSuffix);
    }
    try {
        Base::Files::removeTemporaries(file);
        Base::Files::writeAtomicallyLike(file, bytes, aside);
    } catch (...) {
        // Only while the name still holds the old file: a write that failed after its rename (the
        // folder's sync) leaves the new file there, and the backup is then the old file's only name.
        std::error_code error;
        if (std::filesystem::equivalent(file, aside, error))
            std::filesystem::remove(aside, error);
        throw;
    }
}

void createParentFolder(const std::filesystem::path &url) {
    if (url.has_parent_path())
        Base::Files::createDirectories(url.parent_path());
}

// Sleeps for `pause` unless a stop is requested first, which throws.
void pauseOrStop(std::stop_token stop, std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    if (wake.wait_for(lock, stop, pause, [] { return false; }) || stop.stop_requested())
        throw Base::Cancellation();
}

} // namespace

ConfigurationRepository::ConfigurationRepository(Platform::FileCoordination &coordination,
                                                 std::filesystem::path url)
    : coordination_(coordination), url_(std::move(url)) {}

std::string ConfigurationRepository::readData(Platform::FileCoordination &coordination,
                                              const std::filesystem::path &url) {
    std::string bytes;
    coordinated([&](const auto &accessor) { return coordination.coordinateReading(url, accessor); },
                [&](const std::filesystem::path &target) {
                    if (!coordination.unresolvedConflictVersions(target).empty())
                        fail(conflictVersionsText);
                    bytes = readWithinCap(target);
                },
                readNotRunText);
    return bytes;
}

std::string ConfigurationRepository::readValidData(Platform::FileCoordination &coordination,
                                                   const std::filesystem::path &url, std::stop_token stop,
                                                   std::chrono::milliseconds pause) {
    for (int attempt = 1;; ++attempt) {
        try {
            auto bytes = readData(coordination, url);
            ConfigurationDocument::decode(bytes); // the size cap, reading and validation
            return bytes;
        } catch (const Base::Error &) {
            if (attempt == attempts)
                throw;
        }
        pauseOrStop(stop, pause);
    }
}

std::string ConfigurationRepository::readWithinCap(const std::filesystem::path &url) {
    std::error_code error;
    const auto size = std::filesystem::file_size(url, error);
    if (!error && size > ConfigurationDocument::sizeCap)
        fail(tooLargeText);
    return Base::Files::readAll(url, ConfigurationDocument::sizeCap);
}

ConfigurationDocument ConfigurationRepository::read() {
    return adopt(readData(coordination_, url_));
}

bool ConfigurationRepository::isCurrent(std::string_view data) const {
    return expected_ && *expected_ == data;
}

bool ConfigurationRepository::changedUnseen() const {
    std::string bytes;
    try {
        bytes = readData(coordination_, url_);
    } catch (...) {
        return expected_.has_value();
    }
    if (expected_)
        return *expected_ != bytes;
    try {
        ConfigurationDocument::decode(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

ConfigurationDocument ConfigurationRepository::adopt(std::string data) {
    auto document = ConfigurationDocument::decode(data);
    remember(std::move(data));
    return document;
}

bool ConfigurationRepository::changed() const {
    // Compared piece by piece once the sizes agree, so no more of the file is read than the
    // expected bytes (within the cap); a file that cannot be read throws either way.
    const bool same = Base::Files::holds(url_, expected_.value_or(""));
    return !expected_ || !same;
}

void ConfigurationRepository::write(const ConfigurationDocument &document) {
    auto bytes = document.encoded();
    createParentFolder(url_);
    refusedAtTheName_ = false;
    coordinateWrite(
        [&](const std::filesystem::path &target) {
            refusedAtTheName_ = true;
            if (!holdsExpected(target, expected_))
                fail(changedOutsideText);
            refusedAtTheName_ = false;
            writeReplacing(target, bytes);
        },
        writeNotRunText);
    remember(std::move(bytes));
}

void ConfigurationRepository::replace(const ConfigurationDocument &document,
                                      const std::filesystem::path &backupURL) {
    auto bytes = document.encoded();
    createParentFolder(url_);
    coordinateWrite(
        [&](const std::filesystem::path &target) {
            if (std::filesystem::exists(target)) {
                createParentFolder(backupURL);
                std::error_code error;
                if (const auto size = std::filesystem::file_size(target, error);
                    !error && size > ConfigurationDocument::sizeCap) {
                    setAsideAndWrite(writtenFile(target), bytes, backupURL);
                    return;
                }
                Base::Files::copyFile(target, backupURL, ConfigurationDocument::sizeCap);
            }
            writeReplacing(target, bytes);
        },
        replaceNotRunText);
    remember(std::move(bytes));
}

void ConfigurationRepository::coordinateWrite(
    const std::function<void(const std::filesystem::path &)> &writer, std::string_view notRunText) {
    coordinated([&](const auto &accessor) { return coordination_.coordinateWriting(url_, accessor); }, writer,
                notRunText);
}

void ConfigurationRepository::remember(std::string data) {
    expected_ = std::move(data);
    ++revision_;
}

} // namespace Quenlar

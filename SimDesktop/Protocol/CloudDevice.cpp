/*
 * Imitates a cloud drive by changing a session's files directly. Eviction and replacement swap a
 * file with its hidden placeholder, while conflict versions gather in a folder that
 * CoordinationLayout derives from the session root and the file. Only replacement takes the
 * coordination lock, so it waits for other holders of that file's lock.
 */
#include "SimDesktop/Protocol/CloudDevice.h"

#include "SimDesktop/Protocol/CoordinationLayout.h"
#include "SimDesktop/Protocol/CoordinationLock.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <system_error>

namespace SimDesktop::CloudDevice {

namespace {

void writeFile(const std::filesystem::path &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only when flushed, so the stream is closed before its state is
    // tested.
    out.close();
    if (!out)
        throw std::system_error(std::make_error_code(std::errc::io_error), path.string());
}

// The process id and counter keep concurrent downloads apart. Staying in the target's folder keeps
// the later rename within one directory.
std::filesystem::path downloadName(const std::filesystem::path &file) {
    static std::atomic<unsigned> next{0};
    return file.parent_path() / ("." + file.filename().string() + ".download-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(next++));
}

} // namespace

std::filesystem::path placeholderOf(const std::filesystem::path &file) {
    return file.parent_path() / ("." + file.filename().string() + ".icloud");
}

void evict(const std::filesystem::path &file) {
    // The placeholder is written first, so a failed write leaves the file in place.
    writeFile(placeholderOf(file), "placeholder");
    std::filesystem::remove(file);
}

void addConflictVersion(const std::filesystem::path &root, const std::filesystem::path &file,
                        std::string_view bytes) {
    const auto folder = CoordinationLayout::versionsFolder(root, file);
    std::filesystem::create_directories(folder);
    // Two existing entries make the new one "version-3"; the numbering holds because
    // resolveConflicts removes the whole folder at once.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++count;
    writeFile(folder / ("version-" + std::to_string(count + 1)), bytes);
}

void resolveConflicts(const std::filesystem::path &root, const std::filesystem::path &file) {
    std::filesystem::remove_all(CoordinationLayout::versionsFolder(root, file));
}

void replace(const std::filesystem::path &root, const std::filesystem::path &file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    const CoordinationLock lock(root, file, CoordinationLock::Kind::writing);
    const auto incoming = downloadName(file);
    writeFile(incoming, bytes);
    // The rename swaps in complete content, so a reader opening the path never meets a
    // half-written file.
    std::filesystem::rename(incoming, file);
    std::filesystem::remove(placeholderOf(file));
}

} // namespace SimDesktop::CloudDevice

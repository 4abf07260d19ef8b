/*
 * Turns one window's image into a file named after the window's id, and back. Writing checks the
 * folder, fills a temporary file and renames it over the target, so a reader opens either the
 * previous frame or the complete new one. Reading gives an image only when the header is valid and
 * each row arrives in full. Nothing is kept in memory between calls: the two directions share only
 * the file naming and the header layout, with numbers in the machine's own byte order.
 */
#include "SimDesktop/Frames/FrameExport.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace SimDesktopFrames::FrameExport {

namespace {

constexpr char Magic[4] = {'S', 'D', 'K', 'F'};
// 20 bytes: the mark at 0, width at 4, height at 8, pixel ratio at 12. write and read both use
// these offsets as literals, so a layout change must touch both.
constexpr std::size_t HeaderSize = 4 + 4 + 4 + 8;
constexpr std::uint32_t MaxSide = 16384;

std::filesystem::path fileOf(const std::filesystem::path &folder, std::uint32_t windowId) {
    return folder / (std::to_string(windowId) + ".frame");
}

// Loops because one ::write may take fewer bytes than it was given.
bool writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

std::filesystem::path folder(const std::filesystem::path &appSocket) {
    if (appSocket.empty())
        return {};
    return appSocket.parent_path() / "windows";
}

bool write(const std::filesystem::path &folder, std::uint32_t windowId, const QImage &source) {
    if (folder.empty() || source.isNull() || std::uint32_t(source.width()) > MaxSide ||
        std::uint32_t(source.height()) > MaxSide)
        return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // A folder that already existed is checked too: mode 0700 passes, 0750 is refused because 0750
    // & 077 leaves 050.
    struct stat st {};
    // Only our own private folder: never follow a link planted in its place.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077))
        return false;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto target = fileOf(folder, windowId);
    const auto temporary = folder / (std::to_string(windowId) + ".frame.tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    char header[HeaderSize];
    const std::uint32_t w = image.width(), h = image.height();
    const double dpr = image.devicePixelRatio();
    std::memcpy(header, Magic, 4);
    std::memcpy(header + 4, &w, 4);
    std::memcpy(header + 8, &h, 4);
    std::memcpy(header + 12, &dpr, 8);
    bool ok = writeAll(fd, header, HeaderSize);
    // Row by row, w * 4 bytes each, so padding at the end of a scan line stays out of the file.
    for (std::uint32_t y = 0; ok && y < h; ++y)
        ok = writeAll(fd, reinterpret_cast<const char *>(image.constScanLine(int(y))), std::size_t(w) * 4);
    // close comes first in the expression, so the descriptor is closed even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Without the check, an empty folder would make the name relative to the current directory.
void remove(const std::filesystem::path &folder, std::uint32_t windowId) {
    if (!folder.empty())
        ::unlink(fileOf(folder, windowId).c_str());
}

std::optional<QImage> read(const std::filesystem::path &folder, std::uint32_t windowId) {
    const int fd = ::open(fileOf(folder, windowId).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char header[HeaderSize];
    std::optional<QImage> result;
    if (::read(fd, header, HeaderSize) == ssize_t(HeaderSize) && std::memcmp(header, Magic, 4) == 0) {
        std::uint32_t w = 0, h = 0;
        double dpr = 1;
        std::memcpy(&w, header + 4, 4);
        std::memcpy(&h, header + 8, 4);
        std::memcpy(&dpr, header + 12, 8);
        // Checked before the image is allocated, so a damaged header cannot ask for a huge one; a
        // NaN ratio fails the comparisons as well.
        if (w > 0 && h > 0 && w <= MaxSide && h <= MaxSide && dpr >= 1 && dpr <= 4) {
            QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
            bool ok = true;
            for (std::uint32_t y = 0; ok && y < h; ++y) {
                const std::size_t row = std::size_t(w) * 4;
                ok = ::read(fd, image.scanLine(int(y)), row) == ssize_t(row);
            }
            if (ok) {
                image.setDevicePixelRatio(dpr);
                result = image;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace SimDesktopFrames::FrameExport

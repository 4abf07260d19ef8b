#include "Base/OutputFolder.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/SystemErrorText.h"
#include "Base/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace Base {

namespace {

constexpr const char *outputFolderErrorDomain = "Tavrin.Files";

[[noreturn]] void refuseOutputFolder(const std::filesystem::path &path, const std::string &reason) {
    throw Error(outputFolderErrorDomain, 1,
                "输出文件夹不安全，已拒绝使用：" + path.string() + "（" + reason + "）");
}

// The held folders, by the name their descriptor gives and the name the user gave. A check's
// background steps read paths too, hence the lock.
std::mutex heldLock;
std::vector<std::pair<std::string, std::string>> &held() {
    static std::vector<std::pair<std::string, std::string>> folders;
    return folders;
}

// The code point of the UTF-8 character at `at` and its length in bytes; a byte that starts no
// whole character stands for itself (above the range of any control).
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 1)
        return {lead, 1};
    if (length == 0 || at + length > text.size())
        return {0xFFFD, 1};
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = at + 1; i < at + length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        point = (point << 6) | (byte(i) & 0x3F);
    }
    return {point, length};
}

std::string escaped(char32_t point) {
    char text[16];
    if (point < 0x80)
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(point));
    else
        std::snprintf(text, sizeof text, "\\u{%X}", static_cast<unsigned>(point));
    return text;
}

} // namespace

OutputFolder OutputFolder::open(const std::filesystem::path &given, bool create) {
    // "." and ".." are taken from the name as written: in "<link>/." or "<link>/x/.." the link would
    // be passed through as a folder on the way, and the last part opened would be its target. A
    // trailing separator would have the link at the name followed too; the name is also shown
    // without.
    std::string text = given.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const std::filesystem::path name = text;
    if (create) {
        if (name.has_parent_path())
            Files::createDirectories(name.parent_path());
        if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
            throw Error(outputFolderErrorDomain, errno,
                        "无法创建文件夹“" + text + "”：" + SystemErrorText::ofErrno(errno));
    }
    // The name's last part is never followed: a link there fails the open itself.
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        if (::lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            refuseOutputFolder(name, "它是一个链接");
        if (error == ENOTDIR)
            refuseOutputFolder(name, "它不是文件夹");
        throw Error(outputFolderErrorDomain, error,
                    "无法打开文件夹“" + text + "”：" + SystemErrorText::ofErrno(error));
    }
    struct stat status {};
    std::string refusal;
    if (::fstat(fd, &status) != 0)
        refusal = SystemErrorText::ofErrno(errno);
    else if (status.st_uid != ::geteuid())
        refusal = "它不属于当前用户";
    else if (status.st_mode & (S_IWGRP | S_IWOTH))
        refusal = "其他用户可以写入它";
    if (!refusal.empty()) {
        ::close(fd);
        refuseOutputFolder(name, refusal);
    }
    // Held until the process ends: a run has one output folder, and the process ends with the run.
    std::filesystem::path through = "/proc/self/fd/" + std::to_string(fd);
    const std::lock_guard lock(heldLock);
    held().emplace_back(through.string(), text);
    return OutputFolder(std::move(through), name);
}

std::string OutputFolder::givenText(std::string text) {
    const std::lock_guard lock(heldLock);
    for (const auto &[through, shown] : held()) {
        std::string out;
        std::size_t from = 0;
        for (auto at = text.find(through); at != std::string::npos; at = text.find(through, at + 1)) {
            const auto end = at + through.size();
            // "/proc/self/fd/1" is also the start of "/proc/self/fd/12".
            if (end < text.size() && text[end] >= '0' && text[end] <= '9')
                continue;
            out.append(text, from, at - from).append(shown);
            from = end;
        }
        text = out.append(text, from, std::string::npos);
    }
    return text;
}

std::string OutputFolder::shownText(std::string text) {
    return printable(givenText(std::move(text)));
}

std::string OutputFolder::printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [point, length] = codePointAt(text, at);
        if (!Text::breaksItsLine(point))
            out.append(text, at, length);
        else if (point == '\n')
            out += "\\n";
        else if (point == '\r')
            out += "\\r";
        else if (point == '\t')
            out += "\\t";
        else
            out += escaped(point);
        at += length;
    }
    return out;
}

} // namespace Base

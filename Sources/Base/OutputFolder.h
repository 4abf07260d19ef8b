#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Base {

// The folder a check writes its evidence into and reads its fixtures' files (and a Caps Lock
// journal) back from. A name the user gives may lie where others can write, may be a link into
// someone else's folder, or may be swapped for one while the check runs; a check that followed it
// would write into that folder and replay what it holds. So the folder itself is opened (never
// through a link at its name), checked on the open descriptor (this user's, nobody else can write
// it) and held for the rest of the process: every file of the run is reached through that
// descriptor (`path()`), whatever happens to the name afterwards.
class OutputFolder {
public:
    // The folder named `given`, created first with its missing parents when `create` is set (a
    // folder made here is this user's alone, 0700). The name's "." and ".." parts are resolved as
    // written and trailing separators dropped, so a link at its end ("<link>/.", "<link>/x/..",
    // "<link>/") is refused rather than followed. Throws `Base::Error`
    // ("输出文件夹不安全，已拒绝使用：<path>（<reason>）", or the file system's reason when it cannot
    // be made or opened) before anything is read from or written into it.
    static OutputFolder open(const std::filesystem::path &given, bool create);

    // Where the run's own files are read and written: a name below the held descriptor.
    const std::filesystem::path &path() const { return path_; }
    // The folder as the user named it, without "." and ".." parts and trailing separators: for
    // other processes, which reach it by that name.
    const std::filesystem::path &given() const { return given_; }
    // The same for the lines a check prints: control characters escaped (`printable`), so that a
    // name holding a line break never starts a line of its own.
    std::filesystem::path shown() const { return printable(given_.string()); }

    // `text` with every path below a held folder written as the user named it, so what another
    // process is given never names this process's descriptor.
    static std::string givenText(std::string text);
    // `givenText` made `printable`: for a line or an error a check prints.
    static std::string shownText(std::string text);

    // `text` with every control character (C0, DEL, C1, the line and paragraph separators and the
    // bidirectional marks and overrides) written as an escape ("\n", "\x1B", "\u{202E}"), so
    // that it stays on the line it is printed on and reads in its own order.
    static std::string printable(std::string_view text);

private:
    OutputFolder(std::filesystem::path path, std::filesystem::path given)
        : path_(std::move(path)), given_(std::move(given)) {}

    std::filesystem::path path_;
    std::filesystem::path given_;
};

} // namespace Base

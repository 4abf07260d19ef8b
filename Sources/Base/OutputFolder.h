#pragma once

#include <filesystem>
#include <string>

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
    // The folder as the user named it, without "." and ".." parts and trailing separators: for the
    // lines a check prints and for other processes.
    const std::filesystem::path &shown() const { return shown_; }

    // `text` with every path below a held folder written as the user named it, so a line or an
    // error never shows the descriptor's name.
    static std::string shownText(std::string text);

private:
    OutputFolder(std::filesystem::path path, std::filesystem::path shown)
        : path_(std::move(path)), shown_(std::move(shown)) {}

    std::filesystem::path path_;
    std::filesystem::path shown_;
};

} // namespace Base

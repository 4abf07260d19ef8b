#pragma once

#include <filesystem>

namespace TestSupport {

// Holds the listing of one folder for as long as the test likes, in a process that reads folders
// through the listing interposer (`listing-interposer` given as LD_PRELOAD, or
// `ListingInterposerObjects` linked in): a reading of the folder waits before its first entry
// (`Point::start`, as a network share's slow answer does) or once it read every entry
// (`Point::end`), until `release`. The hold is a named pipe in the folder, hidden from every
// listing; it is removed at the release, so later readings go through.
class ListingHold {
public:
    enum class Point { start, end };

    explicit ListingHold(std::filesystem::path folder, Point point = Point::start);
    ~ListingHold();
    ListingHold(const ListingHold &) = delete;
    ListingHold &operator=(const ListingHold &) = delete;

    // Whether a reading is waiting on the hold now (asked again, it goes on holding it).
    bool reached();
    // Lets every waiting reading go on, and no later one wait.
    void release();

private:
    std::filesystem::path pipe_;
    int holding_ = -1;
};

} // namespace TestSupport

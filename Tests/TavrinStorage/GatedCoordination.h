#pragma once

#include "Platform/Fakes/ForwardingFileCoordination.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace TavrinStorageTests {

// Another coordination behind a gate: while it is shut (for every file, or for those in one folder),
// coordinated reads and writes wait there, as on a share that does not answer; opened, they go on
// in order; while it fails (the share's server ended) every one held or coming there fails. A call made
// on the thread that made the gate (the main thread) is written down and never held, since the
// main thread must never wait on a folder.
class GatedCoordination : public PlatformFakes::ForwardingFileCoordination {
public:
    explicit GatedCoordination(Platform::FileCoordination &inner) : ForwardingFileCoordination(inner) {}

    void shut(const std::filesystem::path &folder = "/");
    void open(const std::optional<std::filesystem::path> &folder = {});
    // Every request for a file in `folder`, held or coming, fails until `recover`.
    void fail(const std::filesystem::path &folder = "/");
    void recover();
    // Waits until nothing is held at the gate or passing it (so no thread still uses what it was given).
    void drain();
    int writes() const;
    // Requests held at the gate or passing it now.
    int inside() const;
    // The files the main thread asked for.
    std::vector<std::filesystem::path> onTheMainThread() const;

    bool coordinateReading(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &reader) override;
    bool coordinateWriting(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &writer) override;

private:
    struct Passage {
        Passage(GatedCoordination &gate, const std::filesystem::path &file, bool writing);
        ~Passage();
        GatedCoordination &gate;
    };
    static bool within(const std::set<std::filesystem::path> &folders, const std::filesystem::path &file);

    const std::thread::id main_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::filesystem::path> shut_;
    std::set<std::filesystem::path> failing_;
    int inside_ = 0;
    int writes_ = 0;
    std::vector<std::filesystem::path> onTheMainThread_;
};

} // namespace TavrinStorageTests

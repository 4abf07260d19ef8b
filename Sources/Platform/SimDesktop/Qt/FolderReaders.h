#pragma once

#include <functional>

namespace Platform::Simulated {

// The threads that read folders for the file panels, one set for the whole process. A folder's
// listing may wait on its file system for as long as that takes (a network share, a waking disk, a
// cloud folder): nobody ever waits for one of these threads and none is joined, so a reading that
// no longer matters is abandoned to end on its own, and the process ends whatever they are doing.
// At most `limit` run at once, so a stuck file system holds at most that many threads; work
// beyond it waits, in order, until one of them is free. A thread ends once no work waits.
class FolderReaders {
public:
    static constexpr int limit = 8;

    // Runs `work` on one of the threads (the name the system shows for them is "folder reader").
    // What it holds is let go on that thread too.
    static void run(std::function<void()> work);
};

} // namespace Platform::Simulated

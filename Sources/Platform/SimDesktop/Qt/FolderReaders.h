#pragma once

#include <QString>

#include <functional>

namespace Platform::Simulated {

// The threads that do the file panels' file work, one set for the whole process: reading folders,
// and every lookup of a folder or a file a person chose. A file system may take as long as it likes
// to answer (a network share, a waking disk, a cloud folder, a hard mount whose server is gone), and
// the kernel may hold a thread in it for good: nobody ever waits for one of these threads and none
// is joined, so work that no longer matters is abandoned to end on its own.
//
// Work is given for a place, the line it stands in (a folder's readings, or its lookups): one
// place's work runs in order, one piece at a time, on one thread, and no place's work ever waits
// behind another's. So a folder that does not answer holds one thread however often it is asked
// about, and every other folder is read at once beside it. A thread ends once its place has no
// work left.
class FolderReaders {
public:
    // Runs `work` on the thread of `place`, after the work given for it before (the name the system
    // shows for the threads is "folder reader"). What `work` holds is let go on that thread too.
    static void run(const QString &place, std::function<void()> work);
    // Work that waits on no file system (letting go of what the GUI thread dropped): in order, on a
    // place of its own.
    static void run(std::function<void()> work);
};

} // namespace Platform::Simulated

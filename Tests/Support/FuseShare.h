#pragma once

#include "Support/SessionProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace TestSupport {

// A share for tests: a real FUSE mount mirroring a folder, answering as a network share, a sleeping
// disk or a cloud folder does, after a wait or never. A process that touches it waits inside the
// kernel, holding what the kernel holds meanwhile (a folder being listed keeps lookups and creates
// in it waiting), so a test sees what a person's share does to the program; a request held does not
// keep the others from being answered.
class FuseShare {
public:
    static constexpr std::chrono::milliseconds never{-1};
    // How long each kind of request waits before its answer; 0 answers at once, `never` never does.
    struct Delays {
        std::chrono::milliseconds lookup{0};  // LOOKUP, GETATTR, READLINK, ACCESS, STATFS
        std::chrono::milliseconds listing{0}; // a folder's reading, once, at its first READDIR (the folder's
                                              // lock held meanwhile); OPENDIR answers at once
        std::chrono::milliseconds read{0};    // a file's OPEN (its READs answer at once)
        std::chrono::milliseconds write{0};   // CREATE, MKNOD, MKDIR, WRITE, RENAME, UNLINK, RMDIR, LINK,
                                              // SYMLINK, SETATTR, FSYNC
    };

    // Whether this machine can mount one (needs /dev/fuse and the right to mount: root, or a setuid
    // fusermount3); why not in `why`. Found out once per process by mounting one.
    static bool available(std::string *why = nullptr);

    // Mounts at `mountPoint` (made if missing) a file system mirroring `backing` (fill it directly,
    // not through the mount), answering as `delays` say. Throws with the reason when it cannot mount.
    // Destroy it before the folder holding the mount point is removed (a session's root).
    FuseShare(std::filesystem::path mountPoint, std::filesystem::path backing, Delays delays);
    // Aborts the connection, so nothing in any process waits on it any more (a request held fails),
    // unmounts lazily and ends the file system's process; safe while requests are held.
    ~FuseShare();
    FuseShare(const FuseShare &) = delete;
    FuseShare &operator=(const FuseShare &) = delete;

    const std::filesystem::path &mountPoint() const { return mountPoint_; }
    // The delays from now on, as a share that stalls or wakes while in use: a request already
    // waiting keeps its own. Returns once the share answers with them.
    void setDelays(Delays delays);

    // The message of a test skipped for want of FUSE; counts it for the run's summary.
    static std::string skipped(const std::string &why);

private:
    std::filesystem::path mountPoint_;
    std::unique_ptr<SessionProcess> daemon_;
    std::string connection_; // the kernel's number of the connection, as /sys/fs/fuse/connections names it
};

} // namespace TestSupport

// In a test body: skips the test with the reason when no FUSE share can be mounted here; the run's
// summary says at its end how many tests were skipped so, so a suite never passes quietly without it.
#define FUSE_SHARE_OR_SKIP()                                                                                 \
    do {                                                                                                     \
        if (std::string fuseShareWhy_; !::TestSupport::FuseShare::available(&fuseShareWhy_))                 \
            GTEST_SKIP() << ::TestSupport::FuseShare::skipped(fuseShareWhy_);                                \
    } while (false)

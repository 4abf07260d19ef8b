#include "Support/FuseShare.h"

#include "Support/TemporaryFolder.h"
#include "Support/ToolRun.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace TestSupport {

namespace {

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

// The delays as the share's process takes them, in milliseconds.
std::vector<std::string> told(const FuseShare::Delays &delays) {
    std::vector<std::string> told;
    for (const auto delay : {delays.lookup, delays.listing, delays.read, delays.write})
        told.push_back(std::to_string(delay.count()));
    return told;
}

// The kernel's number of the FUSE connection mounted at `mountPoint`, read from the mount table (the
// mount point itself is not asked: it may never answer). The connection's folder is named by the
// mount's device number as the kernel keeps it, major << 20 | minor.
std::string connectionAt(const std::filesystem::path &mountPoint) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point != mountPoint.string())
            continue;
        const auto colon = device.find(':');
        const unsigned long major = std::stoul(device.substr(0, colon)),
                            minor = std::stoul(device.substr(colon + 1));
        return std::to_string(major << 20 | minor);
    }
    return {};
}

// How many tests of this run were skipped for want of FUSE, said once the run ends.
class SkippedForWantOfFuse : public ::testing::EmptyTestEventListener {
public:
    explicit SkippedForWantOfFuse(std::string why) : why_(std::move(why)) {}
    void count() { ++count_; }
    void OnTestProgramEnd(const ::testing::UnitTest &) override {
        std::printf("[  SKIPPED ] %d test(s) for want of a FUSE share on this machine: %s\n", count_.load(),
                    why_.c_str());
    }

private:
    std::string why_;
    std::atomic<int> count_{0};
};

} // namespace

bool FuseShare::available(std::string *why) {
    static std::once_flag tried;
    static std::string reason;
    std::call_once(tried, [] {
        const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0) {
            reason = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
            return;
        }
        ::close(device);
        try {
            TemporaryFolder trial;
            std::filesystem::create_directory(trial / "backing");
            FuseShare share(trial / "share", trial / "backing", {});
        } catch (const std::exception &failure) {
            reason = failure.what();
        }
    });
    if (why)
        *why = reason;
    return reason.empty();
}

std::string FuseShare::skipped(const std::string &why) {
    static SkippedForWantOfFuse *summary = [&] {
        auto *listener = new SkippedForWantOfFuse(why);
        ::testing::UnitTest::GetInstance()->listeners().Append(listener); // owned by the listeners
        return listener;
    }();
    summary->count();
    return "no FUSE share can be mounted here: " + why;
}

FuseShare::FuseShare(std::filesystem::path mountPoint, std::filesystem::path backing, Delays delays) {
    std::filesystem::create_directories(mountPoint);
    // As the mount table names it, where the connection is found.
    mountPoint_ = std::filesystem::canonical(mountPoint);
    if (!std::filesystem::is_directory(backing))
        throw std::runtime_error("the share's backing folder " + backing.string() + " is not a folder");
    std::vector<std::string> arguments{mountPoint_.string(), std::filesystem::canonical(backing).string()};
    for (const auto &argument : told(delays))
        arguments.push_back(argument);
    daemon_ = std::make_unique<SessionProcess>(FUSE_SHARE_DAEMON, arguments, ownEnvironment());
    const auto said = daemon_->readLine(programTimeout);
    if (said != "ready") {
        daemon_.reset();
        throw std::runtime_error(said ? *said
                                      : "the FUSE share at " + mountPoint_.string() + " did not start");
    }
    connection_ = connectionAt(mountPoint_);
}

void FuseShare::setDelays(Delays delays) {
    std::string line;
    for (const auto &delay : told(delays))
        line += (line.empty() ? "" : " ") + delay;
    if (daemon_->ask(line) != "ok")
        throw std::runtime_error("the FUSE share at " + mountPoint_.string() +
                                 " did not take its new delays");
}

FuseShare::~FuseShare() {
    // Aborting fails every request held, in whatever process waits on it; the daemon's end would too
    // (its device closes), where the connections' control folder is not mounted.
    if (!connection_.empty())
        std::ofstream("/sys/fs/fuse/connections/" + connection_ + "/abort") << "1";
    if (::umount2(mountPoint_.c_str(), MNT_DETACH) != 0)
        runTool("/bin/sh", {"-c", "fusermount3 -u -z \"$0\"", mountPoint_.string()});
    daemon_->stop(std::chrono::seconds(5));
}

} // namespace TestSupport

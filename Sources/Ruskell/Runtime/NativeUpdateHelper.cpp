#include "Ruskell/Runtime/NativeUpdateHelper.h"

#include "Base/Error.h"
#include "Base/Uuid.h"
#include "Platform/Logger.h"
#include "Ruskell/Runtime/NativeUpdateStagingFolder.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Ruskell {
namespace {

namespace fs = std::filesystem;

constexpr int waitSteps = 200;
constexpr std::chrono::milliseconds waitStep{100};

// Hidden names beside the application: the old bundle set aside, the new one brought beside it,
// and whatever a failed move left at the application's name.
constexpr std::string_view previousMark = "previous-";
constexpr std::string_view incomingMark = "incoming-";
constexpr std::string_view failedMark = "failed-";

fs::path hiddenBeside(const fs::path &current, std::string_view mark) {
    return current.parent_path() /
           ("." + current.filename().string() + "." + std::string(mark) + Base::Uuid::random().string());
}

void removeQuietly(const fs::path &path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A step that failed, for the one line the helper writes.
class StepFailure : public std::runtime_error {
public:
    StepFailure(const std::string &step, const std::string &reason)
        : std::runtime_error(step + ": " + reason) {}
};

std::optional<pid_t> processId(const std::string &text) {
    std::string digits = text.starts_with('+') ? text.substr(1) : text;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 1)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

bool isRealFolder(const fs::path &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Both bundles are ours, real folders, and not the same: anything else changes nothing.
void checkBundles(const fs::path &target, const std::optional<fs::path> &own,
                  const NativeUpdateConfiguration &configuration, const NativeUpdateHelper::Ports &ports) {
    const auto ours = [&](const fs::path &bundle) {
        return bundle.extension() == ".app" && isRealFolder(bundle) &&
               ports.bundleIdentifier(bundle) == configuration.bundleIdentifier;
    };
    if (!ours(target))
        throw StepFailure("check target", target.string() + " is not " + configuration.bundleIdentifier);
    if (!own || !ours(*own))
        throw StepFailure("check own bundle",
                          "this helper does not run from " + configuration.bundleIdentifier);
    std::error_code error;
    if (fs::equivalent(target, *own, error))
        throw StepFailure("check bundles", "the new bundle is the one to replace");
}

void waitForExit(pid_t pid, const NativeUpdateHelper::Ports &ports) {
    for (int step = 0; step < waitSteps && ports.processExists(pid); ++step)
        ports.sleep(waitStep);
    if (ports.processExists(pid))
        throw StepFailure("wait", "process " + std::to_string(pid) + " did not end");
}

std::string reasonOf(const std::exception &error) {
    return error.what();
}

// Puts the backup back at `current`. What stands there (a half-moved new bundle) is moved aside
// first. If the backup cannot return, the new bundle still waiting beside takes the name, and the
// half-moved one only when nothing whole is left, so an application is always present; once one
// is, the other hidden copies go. Throws the backup's error when it did not return.
void rollBack(const fs::path &backup, const fs::path &incoming, const fs::path &aside,
              const fs::path &current, const NativeUpdateHelper::Ports &ports) {
    std::error_code error;
    if (fs::symlink_status(current, error).type() != fs::file_type::not_found)
        ports.move(current, aside);
    std::exception_ptr backupFailure;
    std::vector<fs::path> leftovers{backup, incoming, aside};
    for (const auto &candidate : leftovers) {
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found) {
            if (candidate == backup)
                backupFailure = std::make_exception_ptr(std::runtime_error("the backup is gone"));
            continue;
        }
        try {
            ports.move(candidate, current);
        } catch (...) {
            if (candidate == backup)
                backupFailure = std::current_exception();
            continue;
        }
        for (const auto &leftover : leftovers)
            if (leftover != candidate)
                removeQuietly(leftover);
        break;
    }
    if (backupFailure)
        std::rethrow_exception(backupFailure);
}

// Without an exchange of names, the application's name is empty between the two moves, and a
// helper killed there leaves nothing anyone could start (the swap is finished by the next start).
// So while the moves run, a keeper process outside the helper's session waits for the helper's end:
// when the helper goes without saying it is done and the name is empty, the keeper gives it the
// first whole bundle it can (the old one set aside, else the new one beside it). It does only
// system calls safe after a fork, on paths made before it.
class NameKeeper {
public:
    NameKeeper(const fs::path &current, std::vector<fs::path> candidates) {
        std::string name = current.string();
        std::vector<std::string> sources;
        for (const auto &candidate : candidates)
            sources.push_back(candidate.string());
        // A socket pair rather than a pipe: the helper's word to a keeper that is gone must not
        // raise SIGPIPE.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return; // the moves go on unguarded, as they would have
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            // Nothing of the helper's (its desktop connection, the staging folder's lock) is held
            // on by the keeper: only its end of the pair stays, as descriptor 3.
            if (ends[1] < 3)
                ::close(ends[1]);
            if (ends[0] != 3 && ::dup2(ends[0], 3) < 0)
                ::_exit(1);
            ::close_range(4, ~0U, 0);
            char done = 0;
            ssize_t n;
            do
                n = ::read(3, &done, 1);
            while (n < 0 && errno == EINTR);
            struct stat status {};
            if (n != 1 && ::lstat(name.c_str(), &status) != 0 && errno == ENOENT)
                for (const auto &source : sources)
                    if (::rename(source.c_str(), name.c_str()) == 0)
                        break;
            ::_exit(0);
        }
        ::close(ends[0]);
        if (pid_ < 0)
            ::close(ends[1]);
        else
            done_ = ends[1];
    }
    NameKeeper(const NameKeeper &) = delete;
    NameKeeper &operator=(const NameKeeper &) = delete;
    ~NameKeeper() {
        if (pid_ <= 0)
            return;
        const char done = 1;
        [[maybe_unused]] const auto sent = ::send(done_, &done, 1, MSG_NOSIGNAL);
        ::close(done_);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t pid_ = -1;
    int done_ = -1;
};

} // namespace

void NativeUpdateHelper::moveItem(const fs::path &from, const fs::path &to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return;
    if (errno != EXDEV)
        throw Base::Error("Tavrin.UpdateHelper", errno, std::strerror(errno));
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        throw Base::Error("Tavrin.UpdateHelper", error.value(), error.message());
    fs::remove_all(from, error);
}

NativeUpdateHelper::Ports
NativeUpdateHelper::systemPorts(std::function<std::optional<fs::path>()> ownBundle,
                                std::function<std::optional<std::string>(const fs::path &)> identifier,
                                std::function<void(const fs::path &)> relaunch,
                                std::function<void(const std::string &)> report) {
    return {std::move(ownBundle),
            std::move(identifier),
            [](pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; },
            [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); },
            moveItem,
            exchangeItems,
            std::move(relaunch),
            std::move(report)};
}

NativeUpdateHelper::Ports NativeUpdateHelper::desktopPorts(Platform::Desktop &desktop,
                                                           const NativeUpdateConfiguration &configuration) {
    auto ownBundle = [&desktop]() -> std::optional<fs::path> {
        const auto bundle = desktop.bundles().mainBundle();
        if (!bundle)
            return std::nullopt;
        return desktop.systemPaths().resolve(bundle->path);
    };
    auto identifier = [&desktop](const fs::path &path) -> std::optional<std::string> {
        const auto bundle = desktop.bundles().open(path.string());
        return bundle ? bundle->identifier() : std::nullopt;
    };
    // `open` takes the bundle as the system names it; a path outside the mapped folders is its own.
    auto relaunch = [&desktop](const fs::path &path) {
        const auto bundle = desktop.bundles().open(path.string());
        if (!desktop.tools().startDetached("/usr/bin/open", {"-n", bundle ? bundle->path : path.string()}))
            throw Base::Error("Tavrin.UpdateHelper", 1, "/usr/bin/open did not start");
    };
    auto report = [&desktop, subsystem = configuration.bundleIdentifier](const std::string &line) {
        std::cerr << line << std::endl;
        Platform::Logger(desktop.logging(), subsystem, "update-helper").log("%{public}s", line);
    };
    return systemPorts(std::move(ownBundle), std::move(identifier), std::move(relaunch), std::move(report));
}

void NativeUpdateHelper::replaceApplication(const fs::path &source, const fs::path &current,
                                            const Ports &ports) {
    const fs::path incoming = hiddenBeside(current, incomingMark);
    try {
        ports.move(source, incoming);
    } catch (const std::exception &error) {
        removeQuietly(incoming); // a copy across file systems may have stopped half-way
        throw StepFailure("move the new bundle beside the current one", reasonOf(error));
    }
    bool exchanged = false;
    try {
        exchanged = ports.exchange(incoming, current);
    } catch (const std::exception &error) {
        removeQuietly(incoming);
        throw StepFailure("exchange the bundles", reasonOf(error));
    }
    if (exchanged) {
        removeQuietly(incoming); // the old bundle now
        return;
    }
    const fs::path backup = hiddenBeside(current, previousMark);
    const fs::path aside = hiddenBeside(current, failedMark);
    const NameKeeper keeper(current, {backup, incoming, aside});
    try {
        ports.move(current, backup);
    } catch (const std::exception &error) {
        removeQuietly(incoming);
        throw StepFailure("move the current bundle aside", reasonOf(error));
    }
    try {
        ports.move(incoming, current);
    } catch (const std::exception &error) {
        try {
            rollBack(backup, incoming, aside, current, ports);
        } catch (const std::exception &restore) {
            throw StepFailure("move the new bundle into place",
                              reasonOf(error) +
                                  "; restoring the old bundle failed too: " + reasonOf(restore));
        }
        removeQuietly(incoming);
        throw StepFailure("move the new bundle into place", reasonOf(error));
    }
    removeQuietly(backup);
}

void NativeUpdateHelper::recoverInterruptedReplacement(const fs::path &current) {
    std::error_code error;
    std::vector<fs::path> previous, incoming, failed;
    const std::string stem = "." + current.filename().string() + ".";
    for (const auto &entry : fs::directory_iterator(current.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        for (auto [mark, found] : {std::pair{previousMark, &previous}, std::pair{incomingMark, &incoming},
                                   std::pair{failedMark, &failed}})
            if (name.starts_with(stem + std::string(mark)))
                found->push_back(entry.path());
    }
    // The old bundle when it was set aside; else the new one, which is whole whenever the old was
    // moved, since it is brought beside the application before anything else changes.
    const auto restore = [&] {
        for (const auto *candidates : {&previous, &incoming})
            for (const auto &candidate : *candidates)
                if (::rename(candidate.c_str(), current.c_str()) == 0)
                    return;
    };
    if (fs::symlink_status(current, error).type() == fs::file_type::not_found)
        restore();
    for (const auto *leftovers : {&previous, &incoming, &failed})
        for (const auto &leftover : *leftovers)
            removeQuietly(leftover);
}

bool NativeUpdateHelper::exchangeItems(const fs::path &first, const fs::path &second) {
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EXDEV)
        return false;
    throw Base::Error("Tavrin.UpdateHelper", errno, std::strerror(errno));
}

std::optional<int> NativeUpdateHelper::runIfRequested(const std::vector<std::string> &arguments,
                                                      const NativeUpdateConfiguration &configuration,
                                                      const Ports &ports) {
    if (arguments.size() != 4 || arguments[1] != argument)
        return std::nullopt;
    const auto pid = processId(arguments[3]);
    if (!pid)
        return std::nullopt;
    const fs::path target = arguments[2];
    if (target.extension() == ".app")
        recoverInterruptedReplacement(target); // an earlier helper may have been killed mid-swap
    const auto own = ports.ownBundle();
    const auto failed = [&](const StepFailure &failure) {
        ports.report(std::string("update helper failed to ") + failure.what());
        return 1;
    };
    try {
        checkBundles(target, own, configuration, ports);
        waitForExit(*pid, ports);
    } catch (const StepFailure &failure) {
        return failed(failure); // nothing touched, nothing opened
    }
    // The staging folder the helper runs from goes with it, whatever the outcome.
    const auto staging = NativeUpdateStagingFolder::adopt(own->parent_path(), configuration);
    try {
        replaceApplication(*own, target, ports);
    } catch (const StepFailure &failure) {
        try {
            ports.relaunch(target); // whichever application the rollback left in place
        } catch (const std::exception &) {
            // The failure is reported below; the application simply stays closed.
        }
        return failed(failure);
    }
    try {
        ports.relaunch(target);
    } catch (const std::exception &error) {
        ports.report("update helper failed to relaunch: " + reasonOf(error));
        return 1;
    }
    return 0;
}

} // namespace Ruskell

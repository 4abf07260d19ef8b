/*
 * Starts desktop servers as child processes and tears their sessions down. Construction makes a
 * root folder, writes the configuration, spawns the server, reads its `READY` line through a pipe
 * and waits for the Finder; the control socket and programs folder are derived from the socket
 * path in that line. A `pid_` above 0 marks a server still to be reaped and a non-empty `root_` a
 * folder still to be cleaned up, which is what lets `stop` be repeated. `startDefaultSession` uses
 * none of this state and only answers a socket path.
 */
#include "SimDesktop/Client/ServerProcess.h"

#include "Base/Json.h"
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ClientError.h"
#include "SimDesktop/Protocol/ChildProcess.h"
#include "SimDesktop/Protocol/OwnExecutable.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace SimDesktop {

namespace {

using namespace std::chrono_literals;

// Waits for `pid` (our child) to exit, up to `timeout`. True when it was reaped.
bool waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    // The descriptor becomes readable when the process exits, so the poll below wakes at once. If
    // it cannot be opened, the loop checks every 5 ms instead.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to reap, which counts as gone.
        if (r == pid || (r < 0 && errno == ECHILD)) {
            if (pidfd >= 0)
                ::close(pidfd);
            return true;
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Tested after `waitpid`, so even a zero timeout makes one attempt to reap.
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        } else
            std::this_thread::sleep_for(5ms);
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return false;
}

// Every process whose environment names this session's root: the server's children outlive a
// killed server, and a test must not leave them behind.
std::vector<pid_t> sessionProcesses(const std::filesystem::path &root) {
    std::vector<pid_t> out;
    std::string needle = "SIMDESK_ROOT=" + root.string();
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        // The caller may carry the variable itself, and `stop` kills everything listed here.
        if (pid == ::getpid())
            continue;
        // Entries are separated by NUL bytes. For a process that is gone or not readable the
        // stream fails and the loop ends without a match.
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::string var;
        while (std::getline(in, var, '\0')) {
            // The whole variable is compared, so a root of /tmp/a does not match a process of
            // /tmp/ab.
            if (var == needle) {
                out.push_back(pid);
                break;
            }
        }
    }
    return out;
}

} // namespace

// A server beside the running executable wins; the compiled-in path, where the build defines one,
// is used only when there is none. Without either, the path beside is still returned, and starting
// it is what fails.
std::filesystem::path ServerProcess::defaultServerBinary() {
    std::filesystem::path beside = selfDirectory() / "simdesk-server";
    if (std::filesystem::exists(beside))
        return beside;
#ifdef SIMDESK_SERVER_PATH
    return SIMDESK_SERVER_PATH;
#else
    return beside;
#endif
}

std::filesystem::path ServerProcess::defaultToolBinary(const std::string &name) {
    std::filesystem::path beside = selfDirectory() / name;
    if (std::filesystem::exists(beside))
        return beside;
    // Falls back on a build tree's layout: a server at /b/Server/simdesk-server gives /b/Tools/
    // and the name. Whether the tool exists there is not checked.
    return defaultServerBinary().parent_path().parent_path() / "Tools" / name;
}

ServerProcess::ServerProcess(Options options) : options_(std::move(options)) {
    const char *tmp = std::getenv("TMPDIR");
    std::string base =
        (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/" + options_.rootPrefix + "-XXXXXX";
    // Replaces the six X characters in place, so `base` then holds the real folder name.
    if (!::mkdtemp(base.data()))
        throw std::runtime_error("cannot create a session root: " + std::string(std::strerror(errno)));
    root_ = base;
    {
        // The stream closes with this block, so the file is written out before the server starts.
        std::ofstream config(root_ / "session.json");
        config << options_.config.dump(2);
    }
    launch();
}

void ServerProcess::restart() {
    // Also reaps a server that has already exited, before `launch` overwrites `pid_`.
    if (pid_ > 0)
        kill();
    launch();
}

void ServerProcess::launch() {
    std::filesystem::path server =
        options_.serverBinary.empty() ? defaultServerBinary() : options_.serverBinary;
    int out[2];
    // Close-on-exec keeps both ends out of the child; the copy that `dup2` makes on its stdout
    // does not inherit the flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::string errPath = (root_ / "server.stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> args = {server.string(), "--root", root_.string()};
    args.insert(args.end(), options_.extraArguments.begin(), options_.extraArguments.end());
    std::vector<char *> argv;
    // The pointers are taken once `args` is complete, since a vector that grows may move its
    // strings.
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, server.c_str(), &actions, nullptr, argv.data(), environ);
    // With the parent's write end closed as well, a server that dies early ends the read below
    // instead of using up the timeout.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        // A constructor that throws runs no destructor, so the root is removed here.
        std::filesystem::remove_all(root_);
        throw std::runtime_error("cannot start " + server.string() + ": " + std::strerror(rc));
    }
    std::string text;
    auto until = std::chrono::steady_clock::now() + options_.readyTimeout;
    // The line may come in pieces; `until` limits the wait for all of them together.
    while (text.find('\n') == std::string::npos) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buf[512];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (text.rfind("READY ", 0) != 0 || text.find('\n') == std::string::npos) {
        // Read before `stop`, which removes the root and this file with it.
        std::ifstream err(errPath);
        std::string why((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        stop(500ms);
        throw std::runtime_error("the desktop server did not become ready: " + (why.empty() ? text : why));
    }
    // Six is the length of "READY ". In "READY /a/s" the newline follows at index 10, so four
    // characters are taken: "/a/s".
    socket_ = text.substr(6, text.find('\n') - 6);
    awaitFinder();
}

void ServerProcess::awaitFinder() {
    Client::Options options;
    options.socketPath = controlSocketPath();
    options.role = Role::Control;
    options.autoStart = false;
    Client control(options);
    // Counts `readyTimeout` afresh, on top of the time spent waiting for the line. Running out is
    // no error: the session then counts as started.
    const auto until = std::chrono::steady_clock::now() + options_.readyTimeout;
    while (std::chrono::steady_clock::now() < until) {
        // No stand-in started (disabled, or its program is not built): nothing to wait for.
        if (!control.control({"status"}).value("/standIns/finder/running"_json_pointer, false))
            return;
        for (const auto &app : control.control({"apps"}))
            if (app.value("bundleId", std::string()) == "com.apple.finder" &&
                app.value("finishedLaunching", false))
                return;
        std::this_thread::sleep_for(10ms);
    }
}

ServerProcess::~ServerProcess() {
    // An exception leaving a destructor would end the whole program.
    try {
        stop();
    } catch (...) {
    }
}

std::string ServerProcess::controlSocketPath() const {
    return (std::filesystem::path(socket_).parent_path() / "control").string();
}

bool ServerProcess::running() const {
    return childRuns(pid_);
}

std::map<std::string, std::string> ServerProcess::environment() const {
    std::string name = "user";
    std::error_code ec;
    // The first folder found under Users names the session's user; "user" stands in when there is
    // none.
    for (const auto &entry : std::filesystem::directory_iterator(root_ / "Users", ec)) {
        name = entry.path().filename().string();
        break;
    }
    return {{"SIMDESK_SOCKET", socket_},
            {"SIMDESK_ROOT", root_.string()},
            {"HOME", (root_ / "Users" / name).string()},
            {"TMPDIR", (root_ / "private" / "tmp" / name).string()},
            {"LANG", "zh_CN.UTF-8"},
            {"XDG_RUNTIME_DIR", programsFolder(socket_).string()}};
}

std::filesystem::path ServerProcess::programsFolder(const std::string &socket) {
    return std::filesystem::path(socket).parent_path() / "programs";
}

std::vector<std::string> ServerProcess::environmentStrings() const {
    auto session = environment();
    std::vector<std::string> out;
    for (char **e = environ; *e; ++e) {
        std::string var = *e;
        // Drops inherited variables the session sets itself, so each such name appears once:
        // "HOME=/home/a" is cut to "HOME", found in `session` and left out.
        if (!session.count(var.substr(0, var.find('='))))
            out.push_back(var);
    }
    for (const auto &[k, v] : session)
        out.push_back(k + "=" + v);
    return out;
}

void ServerProcess::kill() {
    if (pid_ > 0) {
        // A child that has already exited gets no signal but is still reaped below.
        if (childRuns(pid_))
            ::kill(pid_, SIGKILL);
        waitFor(pid_, 2000ms);
        // Forgets the number, which the system may give to another process after the reaping.
        pid_ = -1;
    }
}

void ServerProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ > 0) {
        if (childRuns(pid_))
            ::kill(pid_, SIGTERM);
        if (!waitFor(pid_, grace)) {
            if (childRuns(pid_))
                ::kill(pid_, SIGKILL);
            waitFor(pid_, 2000ms);
        }
        pid_ = -1;
    }
    // A repeated call ends here. After `kill` the pid is gone but the root is not, so the cleanup
    // below still runs.
    if (root_.empty())
        return;
    // The server is ended first, because while running it could start more processes behind this
    // scan.
    for (pid_t pid : sessionProcesses(root_))
        ::kill(pid, SIGKILL);
    // A runtime folder outside the root (long roots) is named in session.json.
    std::string runtime;
    // Must come before the root is removed. A missing or malformed file leaves `runtime` empty,
    // and the cleanup goes on.
    try {
        std::ifstream in(root_ / "session.json");
        const auto config = Base::Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        runtime = config.value("runtimeDirectory", "");
    } catch (...) {
    }
    const char *keep = std::getenv("SIMDESK_KEEP");
    if (!(keep && std::string(keep) == "1")) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        // A folder whose path begins with the root's, such as /tmp/s/run under /tmp/s, has already
        // gone with the root.
        if (!runtime.empty() && runtime.rfind(root_.string(), 0) != 0)
            std::filesystem::remove_all(runtime, ec);
    }
    root_.clear();
}

std::string ServerProcess::startDefaultSession() {
    std::filesystem::path server = ServerProcess::defaultServerBinary();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw ClientError(ClientError::Kind::Unreachable, "cannot start the desktop server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout is redirected; stderr stays the caller's own.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::string path = server.string();
    char *argv[] = {path.data(), const_cast<char *>("--default"), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw ClientError(ClientError::Kind::Unreachable, "cannot start the desktop server " + path);
    }
    std::string out;
    char buf[256];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // The launcher process forks the daemon and exits; reap it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out.rfind("READY ", 0) != 0)
        throw ClientError(ClientError::Kind::Unreachable, "the desktop server did not start");
    return out.substr(6, out.find('\n') - 6);
}

} // namespace SimDesktop

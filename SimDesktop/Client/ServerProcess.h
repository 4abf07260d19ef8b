#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace SimDesktop {

// A private session for tests and tools: a `mkdtemp` root with `session.json`, the server started
// in it, `READY <socket>` awaited, then the Finder stand-in's launch when the server started one
// (a test then finds its windows, and it never registers after the test's own applications);
// `stop()` (or the destructor) ends it, kills what is left of the session's processes and removes
// the root (kept when SIMDESK_KEEP=1).
class ServerProcess {
public:
    struct Options {
        std::filesystem::path serverBinary;               // empty: defaultServerBinary()
        nlohmann::json config = nlohmann::json::object(); // merged into session.json
        std::vector<std::string> extraArguments;
        std::chrono::milliseconds readyTimeout{10000};
        std::string rootPrefix = "simdesk-test"; // of the mkdtemp folder under $TMPDIR or /tmp
    };

    // Throws std::runtime_error when the server does not come up (its output is in the message).
    explicit ServerProcess(Options options);
    ServerProcess() : ServerProcess(Options{}) {}
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    const std::filesystem::path &root() const { return root_; }
    const std::string &socketPath() const { return socket_; }
    std::string controlSocketPath() const;
    pid_t pid() const { return pid_; }
    bool running() const;
    // SIMDESK_SOCKET, SIMDESK_ROOT, HOME, TMPDIR, LANG, XDG_RUNTIME_DIR for a process of this session.
    std::map<std::string, std::string> environment() const;
    // The full environment (the current process's with the session's on top) as "K=V" strings.
    std::vector<std::string> environmentStrings() const;

    // SIGTERM and wait (the server quits its apps politely, then kills them after 2 s); SIGKILL after
    // `grace`. Removes the root. Idempotent.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds{4000});
    // SIGKILL without cleanup, for tests of a dying server; the root stays until stop().
    void kill();
    // Starts a new server in the same root (after kill()); clients reconnect on the same socket.
    void restart();

    // Runs `simdesk-server --default`, which starts (or finds) the per-user default session, and
    // answers its socket; throws ClientError (unreachable) when it does not come up.
    static std::string startDefaultSession();
    // The built server (compiled-in path), else `simdesk-server` beside the running executable.
    static std::filesystem::path defaultServerBinary();
    static std::filesystem::path defaultToolBinary(const std::string &name);
    // The private runtime folder (XDG_RUNTIME_DIR) the session of `socket` gives its programs.
    static std::filesystem::path programsFolder(const std::string &socket);

private:
    void launch();
    void awaitFinder();
    Options options_;
    std::filesystem::path root_;
    std::string socket_;
    pid_t pid_ = -1;
};

} // namespace SimDesktop

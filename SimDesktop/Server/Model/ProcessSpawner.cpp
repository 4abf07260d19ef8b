/*
 * Starts a child process with posix_spawn. It builds the argument and environment strings first,
 * then the pointer arrays into them, then the actions and attributes that set up the child's
 * descriptors, session and signals. The strings must stay alive and unmoved until posix_spawn
 * returns.
 */
#include "SimDesktop/Server/Model/ProcessSpawner.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <unistd.h>

extern char **environ;

namespace SimDesktop::ProcessSpawner {

namespace {

// NUL-terminated pointers into `strings`, which must outlive them.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> environmentWith(const std::map<std::string, std::string> &overlay) {
    // The map keeps one value per name, so an overlay replaces the inherited variable instead of
    // adding a duplicate.
    std::map<std::string, std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string var = *e;
        // Only the first equals sign splits, so "A=b=c" is the name "A" with the value "b=c".
        auto eq = var.find('=');
        if (eq != std::string::npos)
            env[var.substr(0, eq)] = var.substr(eq + 1);
    }
    for (const auto &[k, v] : overlay)
        env[k] = v;
    std::vector<std::string> out;
    for (const auto &[k, v] : env)
        out.push_back(k + "=" + v);
    return out;
}

} // namespace

pid_t spawn(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
            const std::map<std::string, std::string> &environment, const std::filesystem::path &log) {
    std::vector<std::string> envStrings = environmentWith(environment);
    std::vector<std::string> args = {executable.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // Taken only once both vectors are complete, since a later insertion could move the strings
    // and leave these pointers dangling.
    std::vector<char *> envp = pointers(envStrings);
    std::vector<char *> argv = pointers(args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // Actions run in the order they were added, so this must follow the opening of the log; both
    // outputs then share one open file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The mask and defaults set above take effect only with these flags. Ignored signals stay
    // ignored across an exec, so without the reset the child could inherit that from the server.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0)
        throw std::invalid_argument(std::string("cannot start the executable: ") + std::strerror(rc));
    return pid;
}

} // namespace SimDesktop::ProcessSpawner

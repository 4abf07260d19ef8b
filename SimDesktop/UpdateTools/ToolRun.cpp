#include "SimDesktop/UpdateTools/ToolRun.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace SimDesktop::UpdateTools {

namespace {

void writeAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a closed pipe: the caller no longer listens
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

ToolRun::ToolRun(std::string tool, std::vector<std::string> arguments)
    : tool_(std::move(tool)), arguments_(std::move(arguments)) {}

int ToolRun::finish(int status) {
    sessionHook(status);
    // A caller that stopped reading gets a short write, not a tool killed by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    writeAll(STDOUT_FILENO, out);
    writeAll(STDERR_FILENO, err);
    return status;
}

void ToolRun::sessionHook(int) const {
    // The server connection comes with the session's fault queue and journal.
}

std::vector<std::string> toolArguments(int argc, char **argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

} // namespace SimDesktop::UpdateTools

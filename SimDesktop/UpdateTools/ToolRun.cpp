/*
 * Carries a tool from its arguments to its exit status, with an optional session that can inject
 * faults and keep a journal. `runTool` calls `begin`, then the tool's body unless `begin` has
 * already settled the status, and then `finish` in either case. Output gathers in `out` and `err`
 * until `finish`, which lets faults replace or pad it before it is journaled and written.
 */
#include "SimDesktop/UpdateTools/ToolRun.h"

#include "SimDesktop/Client/Client.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace SimDesktop::UpdateTools {

namespace {

// Repeats until all bytes are out, because a write to a pipe may accept only part of them. An
// interrupted call is retried from the same position.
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

// More than a pipe holds many times over, so a caller that reads one pipe only after the other
// deadlocks instead of passing by luck.
constexpr std::size_t FloodBytes = 128 * 1024 + 4096;

// The value is expected as a string: "250" gives 250. A missing value, a JSON number or text that
// does not start with a number gives the fallback.
long faultNumber(const nlohmann::json &fault, long fallback) {
    if (!fault.contains("value"))
        return fallback;
    try {
        return std::stol(fault["value"].get<std::string>());
    } catch (const std::exception &) {
        return fallback;
    }
}

} // namespace

ToolRun::ToolRun(std::string tool, std::vector<std::string> arguments)
    : tool_(std::move(tool)), arguments_(std::move(arguments)) {}

ToolRun::~ToolRun() = default;

std::optional<int> ToolRun::begin(bool needsSession) {
    const char *socket = std::getenv("SIMDESK_SOCKET");
    if (socket && *socket) {
        try {
            SimDesktop::Client::Options options;
            options.socketPath = socket;
            options.role = SimDesktop::Role::Tool;
            options.bundleId = "com.apple." + tool_;
            options.autoStart = false;
            session_ = std::make_unique<SimDesktop::Client>(options);
            std::vector<std::string> argv = {"tool", "begin", tool_};
            argv.insert(argv.end(), arguments_.begin(), arguments_.end());
            const nlohmann::json answer = session_->control(argv);
            run_ = answer.at("run").get<std::uint64_t>();
            faults_ = answer.at("faults");
        } catch (const std::exception &) {
            // A session that cannot be reached or gives an incomplete answer counts as no session
            // at all, so nothing is journaled later.
            session_.reset();
        }
    }
    if (!session_) {
        if (!needsSession)
            return std::nullopt;
        err = tool_ + ": no simulated desktop session\n";
        return 1;
    }
    // Comes before the hang so that one run can combine both and sit through a SIGTERM. The forced
    // exit comes last, so it can follow a hang.
    if (fault("ignore-term"))
        std::signal(SIGTERM, SIG_IGN);
    if (const auto *hang = fault("hang"))
        std::this_thread::sleep_for(std::chrono::milliseconds(faultNumber(*hang, 60000)));
    if (const auto *exit = fault("exit")) {
        err = exit->value("text", tool_ + ": failed") + "\n";
        return static_cast<int>(faultNumber(*exit, 1));
    }
    return std::nullopt;
}

// The first fault with the action wins. The pointer leads into `faults_`, so it is good only while
// this run exists.
const nlohmann::json *ToolRun::fault(std::string_view action) const {
    for (const auto &f : faults_)
        if (f.value("action", "") == action)
            return &f;
    return nullptr;
}

int ToolRun::finish(int status) {
    // Replacement comes before flooding, so with both faults the blanks precede the replaced
    // answer.
    if (const auto *replace = fault("stdout"))
        out = replace->value("value", "");
    if (fault("flood-stdout"))
        out = std::string(FloodBytes, ' ') + out; // blanks: the real answer still parses
    if (fault("flood-stderr")) {
        // Lines of 128 bytes: 1056 of them make exactly the 135168 bytes of `FloodBytes`.
        std::string line(127, 'x');
        line += '\n';
        std::string flood;
        while (flood.size() < FloodBytes)
            flood += line;
        err = flood + err;
    }
    // Placed after the output faults, so the record shows the altered text, and before the writes,
    // so a caller that stops reading cannot hold it back.
    journal(status);
    // A caller that stopped reading gets a short write, not a tool killed by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    writeAll(STDOUT_FILENO, out);
    writeAll(STDERR_FILENO, err);
    return status;
}

void ToolRun::journal(int status) const {
    if (!session_)
        return;
    try {
        session_->control({"tool", "end", std::to_string(run_), std::to_string(status), out, err});
    } catch (const std::exception &) {
        // The journal is the session's record; a session that went away does not fail the tool.
    }
}

std::vector<std::string> toolArguments(int argc, char **argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

int runTool(const char *name, int argc, char **argv, bool needsSession,
            const std::function<int(ToolRun &)> &body) {
    ToolRun run(name, toolArguments(argc, argv));
    // An early status passes through `finish` too, so forced failures are journaled and their
    // message is printed.
    if (auto status = run.begin(needsSession))
        return run.finish(*status);
    return run.finish(body(run));
}

} // namespace SimDesktop::UpdateTools

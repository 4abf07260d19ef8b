// simdesk: the control tool of a simulated desktop session.
//   simdesk [--session <app socket>] <command> [arguments…]
// Talks to the session's control socket (beside the app socket named by --session or
// SIMDESK_SOCKET). Prints one compact JSON line and exits 0, or the message on stderr and exits 1.
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The session's commands come from its own table (`simdesk help` asks it); these are the tool's.
const char *const Usage =
    "usage: simdesk [--session <socket>] <command> …\n"
    "       simdesk help                        every command of the session\n"
    "       simdesk screenshot <file.png> [--scale 1|2] [--pointer]\n"
    "       simdesk pasteboard                  the pasteboard's text, however long\n"
    "       simdesk pasteboard write --file <path>   a file's text put on the pasteboard\n";

// The viewer renders the screen; it needs no display for this. Arguments are checked here, so a
// mistake is told in the tool's words rather than the viewer's.
int screenshot(const std::string &socket, const std::vector<std::string> &args) {
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        std::cerr << "simdesk: usage: simdesk screenshot <file.png> [--scale 1|2] [--pointer]\n";
        return 1;
    }
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--scale" && i + 1 < args.size() && (args[i + 1] == "1" || args[i + 1] == "2"))
            ++i;
        else if (args[i] != "--pointer") {
            std::cerr << "simdesk: screenshot takes --scale 1|2 and --pointer, not \"" << args[i] << "\"\n";
            return 1;
        }
    }
    std::vector<std::string> viewer = {SIMDESK_VIEWER_PATH, "--session", socket, "--screenshot"};
    viewer.insert(viewer.end(), args.begin() + 1, args.end());
    std::vector<char *> argvOut;
    for (auto &a : viewer)
        argvOut.push_back(a.data());
    argvOut.push_back(nullptr);
    ::execv(argvOut[0], argvOut.data());
    std::cerr << "simdesk: cannot run the viewer " << SIMDESK_VIEWER_PATH << "\n";
    return 1;
}

// The pasteboard's text travels in parts, so the tool reads and writes a text of any length as a
// program of the session does; the session's own commands answer in one frame. None when the
// command is the session's.
std::optional<nlohmann::json> pasteboard(SimDesktop::Client &client, const std::vector<std::string> &args) {
    if (args.size() == 1) {
        const auto contents = client.readPasteboard(std::nullopt, client.options().deadline);
        nlohmann::json answer = {{"changeCount", contents.changeCount}};
        if (contents.text)
            answer["text"] = *contents.text;
        return answer;
    }
    if (args.size() < 3 || args[1] != "write" || args[2] != "--file")
        return std::nullopt;
    if (args.size() != 4)
        throw std::invalid_argument("usage: simdesk pasteboard write --file <path>");
    std::ifstream file(args[3], std::ios::binary);
    if (!file)
        throw std::invalid_argument("cannot read " + args[3]);
    std::ostringstream text;
    text << file.rdbuf();
    auto written = std::make_shared<std::promise<std::optional<std::uint64_t>>>();
    auto answered = written->get_future();
    if (!client.writePasteboard(text.str(),
                                [written](std::optional<std::uint64_t> count) { written->set_value(count); }))
        throw std::invalid_argument("the file is over the pasteboard's limit; the pasteboard is empty now");
    const auto count = answered.get();
    if (!count)
        throw std::runtime_error("the desktop did not take the text");
    return nlohmann::json{{"changeCount", *count}};
}

// `ax get` of a text too long for one answer: the session answers its first part and the tool reads
// the rest from the application that holds it, as a screen reader does.
nlohmann::json wholeText(SimDesktop::Client &client, const nlohmann::json &first) {
    auto read = std::make_shared<std::promise<nlohmann::json>>();
    auto answered = read->get_future();
    client.readText(
        first.value("pid", 0), 0, first,
        [read](nlohmann::json result, std::optional<SimDesktop::ClientError> error) {
            if (error)
                read->set_exception(std::make_exception_ptr(*error));
            else
                read->set_value(std::move(result));
        },
        client.options().deadline);
    const nlohmann::json result = answered.get();
    namespace AX = SimDesktop::WindowWire::AXResult;
    const int error = result.value("error", AX::CannotComplete);
    if (error != AX::Success)
        throw std::runtime_error(std::to_string(error) + " " + AX::name(error));
    return {{"value", result["value"]["string"]}};
}

// The control socket beside the session's app socket; refused when the path names no socket, so a
// wrong --session is reported as given.
std::string controlSocket(const std::string &socket) {
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        throw std::invalid_argument(socket + " is not a desktop session's socket");
    return (std::filesystem::path(socket).parent_path() / "control").string();
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socket;
    if (args.size() >= 2 && args[0] == "--session") {
        socket = args[1];
        args.erase(args.begin(), args.begin() + 2);
    } else if (const char *env = std::getenv("SIMDESK_SOCKET"); env && *env) {
        socket = env;
    }
    if (args.empty() || args[0] == "--help") {
        std::cout << Usage;
        return args.empty() ? 1 : 0;
    }
    if (socket.empty()) {
        std::cerr << Usage << "simdesk: no session (set SIMDESK_SOCKET or pass --session <socket>)\n";
        return 1;
    }
    if (args[0] == "screenshot")
        return screenshot(socket, args);
    try {
        SimDesktop::Client::Options options;
        options.socketPath = controlSocket(socket);
        options.role = SimDesktop::Role::Control;
        options.autoStart = false;
        options.deadline = std::chrono::milliseconds(args[0] == "launch" || args[0] == "dock" ? 15000 : 5000);
        SimDesktop::Client client(options);
        const std::optional<nlohmann::json> own =
            args[0] == "pasteboard" ? pasteboard(client, args) : std::nullopt;
        nlohmann::json answer = own ? *own : client.control(args);
        if (args.size() > 1 && args[0] == "ax" && args[1] == "get" && answer.contains("held"))
            answer = wholeText(client, answer);
        if (args[0] == "help" && answer.is_string())
            std::cout << answer.get<std::string>()
                      << "\nscreen\n  screenshot <file.png> [--scale 1|2] [--pointer]\n";
        else
            std::cout << answer.dump() << std::endl;
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "simdesk: " << e.what() << "\n";
        return 1;
    }
}

// The `open` stand-in: a workspace launch of a bundle by the server, so the new process is never
// the caller's child; without -n a running instance is brought forward instead.
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/UpdateTools/ToolRun.h"

#include <future>

using SimDesktop::UpdateTools::ToolRun;

namespace {

// The server answers once the application has registered and finished launching (at most 10 s).
constexpr std::chrono::milliseconds LaunchDeadline{12000};

int open(ToolRun &run) {
    const auto &a = run.arguments();
    bool newInstance = false;
    std::string bundle;
    for (const auto &arg : a) {
        if (arg == "-n" && !newInstance)
            newInstance = true;
        else if (bundle.empty() && !arg.empty() && arg[0] != '-')
            bundle = arg;
        else {
            run.err += "Usage: open [-n] <bundle path>\n";
            return 1;
        }
    }
    if (bundle.empty()) {
        run.err += "Usage: open [-n] <bundle path>\n";
        return 1;
    }
    std::vector<std::string> argv = {"launch", bundle};
    if (newInstance)
        argv.push_back("--new");
    std::promise<std::string> failure;
    run.session()->requestAsync(
        SimDesktop::Op::Control, {{"argv", argv}},
        [&](nlohmann::json, std::optional<SimDesktop::ClientError> error) {
            failure.set_value(error ? error->what() : "");
        },
        LaunchDeadline);
    const std::string why = failure.get_future().get();
    if (why.empty())
        return 0;
    run.err += "The application cannot be opened: " + why + "\n";
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    return SimDesktop::UpdateTools::runTool("open", argc, argv, true, open);
}

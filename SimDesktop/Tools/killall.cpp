// The `killall` stand-in: SIGTERM to the session's processes of one name. The server picks them
// from its own registry, so a host process of the same name is never touched.
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/UpdateTools/ToolRun.h"

using SimDesktop::UpdateTools::ToolRun;

namespace {

int killall(ToolRun &run) {
    const auto &a = run.arguments();
    if (a.size() != 1 || a[0].empty() || a[0][0] == '-') {
        run.err += "usage: killall <process name>\n";
        return 1;
    }
    try {
        run.session()->control({"killall", a[0]});
        return 0;
    } catch (const SimDesktop::ClientError &e) {
        run.err += e.kind() == SimDesktop::ClientError::Kind::Refused
                       ? "No matching processes belonging to you were found\n"
                       : std::string("killall: ") + e.what() + "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    return SimDesktop::UpdateTools::runTool("killall", argc, argv, true, killall);
}

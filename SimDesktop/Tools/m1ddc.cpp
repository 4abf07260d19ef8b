// The `m1ddc` stand-in: DDC/CI luminance of the session's external displays, by display UUID.
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/UpdateTools/ToolRun.h"

#include <string>

using SimDesktop::UpdateTools::ToolRun;

namespace {

const char *Usage = "Usage: m1ddc display <UUID> get luminance | display <UUID> max luminance | "
                    "display <UUID> set luminance <n>\n";

int usage(ToolRun &run) {
    run.err += Usage;
    return 1;
}

// Accepts one to nine ASCII digits with no sign or space, so "50" passes while "", "-5" and
// "1234567890" do not. Nine digits also keep the number within 32 bits.
bool decimal(const std::string &s) {
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The faults change only the text: 50 prints as "50 nits" under "unit", with spaces around it and
// a second newline under "pad", and bare otherwise. "unit" wins when both are on.
void printValue(ToolRun &run, long value) {
    if (run.fault("unit"))
        run.out = std::to_string(value) + " nits\n";
    else if (run.fault("pad"))
        run.out = "  " + std::to_string(value) + " \n\n";
    else
        run.out = std::to_string(value) + "\n";
}

int m1ddc(ToolRun &run) {
    const auto &a = run.arguments();
    // The size test comes first because the others index up to a[3].
    if (a.size() < 4 || a[0] != "display" || a[3] != "luminance")
        return usage(run);
    const std::string &uuid = a[1];
    const std::string &verb = a[2];
    try {
        SimDesktop::Client &session = *run.session();
        if ((verb == "get" || verb == "max") && a.size() == 4) {
            printValue(run, session.control({"ddc", verb, uuid})["value"].get<long>());
            return 0;
        }
        if (verb == "set" && a.size() == 5 && decimal(a[4])) {
            // Under this fault the session is not asked, yet the output and exit status are those
            // of a set that worked, so the caller learns nothing from them.
            if (!run.fault("not-taken"))
                session.control({"ddc", "set", uuid, a[4]});
            run.out = a[4] + "\n";
            return 0;
        }
        return usage(run);
    } catch (const SimDesktop::ClientError &e) {
        run.err += e.kind() == SimDesktop::ClientError::Kind::Refused
                       ? "Display not found\n"
                       : std::string("m1ddc: ") + e.what() + "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    return SimDesktop::UpdateTools::runTool("m1ddc", argc, argv, true, m1ddc);
}

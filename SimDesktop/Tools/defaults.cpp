// The `defaults` stand-in: the session's shared preference store, read and written through the
// server so that other processes see the change after synchronising.
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/UpdateTools/ToolRun.h"

#include <nlohmann/json.hpp>

using SimDesktop::UpdateTools::ToolRun;

namespace {

const char *Usage = "Usage: defaults read <domain> [<key>]\n"
                    "       defaults write <domain> <key> [-bool|-int|-float|-string] <value>\n"
                    "       defaults delete <domain> [<key>]\n";

// The old-style text the real tool prints: Booleans as 1/0, dictionaries as `key = value;`.
std::string text(const nlohmann::json &v, int depth = 0) {
    // Members sit one level deeper than the closing bracket: at depth 0 they get 4 spaces and the
    // bracket none.
    const std::string pad(static_cast<std::size_t>(depth + 1) * 4, ' ');
    if (v.is_boolean())
        return v.get<bool>() ? "1" : "0";
    // Strings are printed raw, without quotes or escapes, at every depth.
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_object()) {
        std::string out = "{\n";
        for (const auto &[k, item] : v.items())
            out += pad + k + " = " + text(item, depth + 1) + ";\n";
        return out + std::string(static_cast<std::size_t>(depth) * 4, ' ') + "}";
    }
    if (v.is_array()) {
        std::string out = "(\n";
        // Commas stand between elements only, while a dictionary ends each entry with a semicolon.
        // The array ["a", true] gives "(", "a,", "1" and ")" on four lines.
        for (std::size_t i = 0; i < v.size(); ++i)
            out += pad + text(v[i], depth + 1) + (i + 1 < v.size() ? ",\n" : "\n");
        return out + std::string(static_cast<std::size_t>(depth) * 4, ' ') + ")";
    }
    // Numbers and null keep their JSON spelling.
    return v.dump();
}

// Checks only the verb and the argument count, then hands the words on unchanged; a type flag such
// as -int is not examined here.
int defaults(ToolRun &run) {
    const auto &a = run.arguments();
    const bool known = !a.empty() && (a[0] == "read" || a[0] == "write" || a[0] == "delete");
    // A write has 4 arguments without a type flag and 5 with one; read and delete take 2, or 3
    // with a key.
    if (!known || a.size() < 2 || (a[0] == "write" && (a.size() < 4 || a.size() > 5)) ||
        (a[0] != "write" && a.size() > 3)) {
        run.err += Usage;
        return 1;
    }
    std::vector<std::string> argv = {"defaults"};
    argv.insert(argv.end(), a.begin(), a.end());
    try {
        const nlohmann::json answer = run.session()->control(argv);
        // Only a read prints its answer; write and delete succeed silently.
        if (a[0] == "read")
            run.out = text(answer) + "\n";
        return 0;
    } catch (const SimDesktop::ClientError &e) {
        run.err += std::string(e.what()) + "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    return SimDesktop::UpdateTools::runTool("defaults", argc, argv, true, defaults);
}

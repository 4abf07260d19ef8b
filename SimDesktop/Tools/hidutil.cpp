// The `hidutil` stand-in: the key mapping and the service list of the session's HID services.
#include "SimDesktop/Client/Client.h"

#include "Base/Json.h"
#include "SimDesktop/UpdateTools/ToolRun.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using SimDesktop::UpdateTools::ToolRun;

namespace {

const char *Usage = "Usage: hidutil [command] [options]\n"
                    "  property --get <key> [--matching <json>]\n"
                    "  property --set <json> [--matching <json>]\n"
                    "  list [--ndjson] [--matching <json>]\n";

int usage(ToolRun &run) {
    run.err += Usage;
    return 1;
}

// Starts at 1 because a[0] is the command, and stops before the last argument because a name there
// has no value after it. A missing option and an empty value both give an empty string.
std::string option(const std::vector<std::string> &a, const std::string &name) {
    for (std::size_t i = 1; i + 1 < a.size(); ++i)
        if (a[i] == name)
            return a[i + 1];
    return {};
}

// Also finds a name in last place, where option() returns nothing. That is how `property --get`
// without a key is recognised as a get and answered with the usage text.
bool hasOption(const std::vector<std::string> &a, const std::string &name) {
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i] == name)
            return true;
    return false;
}

// The old-style property-list text the real tool prints: unquoted decimal numbers.
std::string plistText(const nlohmann::json &mapping) {
    // Null counts as empty here too, so a cleared mapping and an absent one print alike.
    if (mapping.empty())
        return "(null)";
    std::string text = "(\n";
    for (std::size_t i = 0; i < mapping.size(); ++i) {
        text += "        {\n";
        // Usages print in decimal: 0x7000000E0 appears as 30064771296.
        text += "        HIDKeyboardModifierMappingDst = " +
                std::to_string(mapping[i]["HIDKeyboardModifierMappingDst"].get<std::uint64_t>()) + ";\n";
        text += "        HIDKeyboardModifierMappingSrc = " +
                std::to_string(mapping[i]["HIDKeyboardModifierMappingSrc"].get<std::uint64_t>()) + ";\n";
        text += i + 1 < mapping.size() ? "    },\n" : "    }\n";
    }
    return text + ")";
}

// Lower-case digits without a 0x prefix: 1000 becomes 3e8.
std::string hex(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Prints one list when all services share the same mapping, otherwise a table with a row for each
// service. The faults imitate output a caller must cope with: text cut off in the middle,
// keyboards that disagree, or the table form despite agreement. The services are taken by value so
// that a fault can add one.
int getMapping(ToolRun &run, nlohmann::json services) {
    if (run.fault("garbage")) {
        run.out = "(\n        {\n        HIDKeyboardModifierMappingDst = \n";
        return 0;
    }
    if (run.fault("disagree") && !services.empty()) {
        // A second keyboard that did not take the first one's mapping.
        nlohmann::json other = services.front();
        // The offset keeps the copy's id distinct from the one it was copied from.
        other["registryId"] = other["registryId"].get<std::uint64_t>() + 1000;
        // The copy gets the opposite of the first mapping, one entry if that was empty and none if
        // it was not, so the comparison below is sure to differ.
        other["mapping"] = other["mapping"].empty()
                               ? nlohmann::json::array({{{"HIDKeyboardModifierMappingSrc", 0x700000039ULL},
                                                         {"HIDKeyboardModifierMappingDst", 0x7000000E0ULL}}})
                               : nlohmann::json::array();
        services.push_back(other);
    }
    bool agree = true;
    // Comparing with the first is enough, as equality carries over. With no services the loop does
    // not run, agree stays true and "(null)" is printed.
    for (const auto &s : services)
        agree = agree && s["mapping"] == services.front()["mapping"];
    if (agree && !run.fault("table")) {
        run.out = plistText(services.empty() ? nlohmann::json::array() : services.front()["mapping"]) + "\n";
        return 0;
    }
    run.out = "RegistryID  Key               Value\n";
    for (const auto &s : services)
        run.out += hex(s["registryId"].get<std::uint64_t>()) + "   UserKeyMapping    " +
                   plistText(s["mapping"]) + "\n";
    return 0;
}

// The real tool reads usages written in hexadecimal (0x700000039) as well as in decimal; JSON has
// no such numbers, so they are turned into decimal first (outside strings only).
std::string withDecimalNumbers(const std::string &text) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A number starts only where no letter or digit comes before it, so the 0x inside 10x5 is
        // left alone, and at least one hexadecimal digit must follow the x.
        const bool startsHex = !inString && c == '0' && i + 2 < text.size() &&
                               (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                               std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                               (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
        if (startsHex) {
            std::size_t end = i + 2;
            while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
                ++end;
            // Sixteen digits are the most that fit 64 bits; with more, std::stoull could throw. A
            // longer number is copied as it stands, which is not valid JSON.
            if (end - (i + 2) <= 16) {
                out += std::to_string(std::stoull(text.substr(i + 2, end - i - 2), nullptr, 16));
                // The loop's own ++i then lands on the first character after the number.
                i = end - 1;
                continue;
            }
        }
        if (inString && c == '\\' && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c == '"')
            inString = !inString;
        out += c;
    }
    return out;
}

// The printed mapping is the one requested, not one read back from the session, so only a later
// --get shows what is in force.
int setMapping(ToolRun &run, SimDesktop::Client &session, const std::string &text) {
    const auto parsed = Base::Json::parseOrNothing(withDecimalNumbers(text));
    if (!parsed) {
        run.err += "hidutil: the property is not valid JSON\n";
        return 1;
    }
    const auto &request = *parsed;
    if (!request.is_object() || !request.contains("UserKeyMapping")) {
        run.err += "hidutil: expected {\"UserKeyMapping\": [...]}\n";
        return 1;
    }
    const nlohmann::json &list = request["UserKeyMapping"];
    // With this fault the session is never told, yet the output and exit code are those of a
    // success.
    if (!run.fault("not-taken"))
        session.control({"hid", "property", "set", list.dump()});
    run.out = "UserKeyMapping:" + plistText(list) + "\n";
    return 0;
}

int list(ToolRun &run, SimDesktop::Client &session, const std::vector<std::string> &a) {
    std::string filter = option(a, "--matching");
    // Parsed only to refuse bad input early; the session receives the filter text as typed, or {}
    // when there is none.
    if (!filter.empty()) {
        const auto matching = Base::Json::parseOrNothing(filter);
        if (!matching || !matching->is_object()) {
            run.err += "hidutil: --matching needs a JSON dictionary\n";
            return 1;
        }
    }
    const nlohmann::json services = session.control({"hid", "list", filter.empty() ? "{}" : filter});
    if (hasOption(a, "--ndjson")) {
        // One compact JSON object per line, with every field the session returned.
        for (const auto &s : services)
            run.out += s.dump() + "\n";
        return 0;
    }
    run.out = "VendorID ProductID Product Built-In Transport\n";
    // The fallbacks stand in for missing keys only. A key with a value of an unsuitable type makes
    // value() throw, which hidutil() reports.
    for (const auto &s : services)
        run.out += std::to_string(s.value("VendorID", 0)) + " " + std::to_string(s.value("ProductID", 0)) +
                   " " + s.value("Product", std::string("(null)")) + " " +
                   (s.value("Built-In", false) ? "1" : "0") + " " +
                   s.value("Transport", std::string("(null)")) + "\n";
    return 0;
}

// Picks the handler by command and turns exceptions into a message and exit code 1. It catches
// std::exception, not just client errors, because reading an unexpected JSON answer can throw as
// well.
int hidutil(ToolRun &run) {
    const auto &a = run.arguments();
    if (a.empty())
        return usage(run);
    try {
        SimDesktop::Client &session = *run.session();
        if (a[0] == "property") {
            // Tested before --set, so a call with both options only reads.
            if (hasOption(a, "--get")) {
                const std::string key = option(a, "--get");
                if (key.empty())
                    return usage(run);
                // Other keys count as unset rather than wrong: the answer is "(null)" with exit
                // code 0, and the session is not asked for a mapping.
                if (key != "UserKeyMapping") {
                    run.out = "(null)\n";
                    return 0;
                }
                return getMapping(run, session.control({"hid", "property", "get"}));
            }
            if (hasOption(a, "--set")) {
                const std::string text = option(a, "--set");
                if (text.empty())
                    return usage(run);
                return setMapping(run, session, text);
            }
            return usage(run);
        }
        if (a[0] == "list")
            return list(run, session, a);
        return usage(run);
    } catch (const std::exception &e) {
        run.err += std::string("hidutil: ") + e.what() + "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    return SimDesktop::UpdateTools::runTool("hidutil", argc, argv, true, hidutil);
}

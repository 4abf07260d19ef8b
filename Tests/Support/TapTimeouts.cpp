/*
 * Scans the session log and keeps the lines that report a timeout and end in the given identifier;
 * a log that cannot be opened gives an empty list.
 */
#include "Support/TapTimeouts.h"

#include <fstream>

namespace TestSupport {

std::vector<std::string> tapTimeouts(const std::filesystem::path &sessionRoot,
                                     const std::string &bundleIdentifier) {
    std::ifstream log(sessionRoot / "private" / "var" / "log" / "session.log");
    // The leading space forces a match on the whole last word: a line ending in
    // "org.com.example.a" does not count for "com.example.a".
    const std::string owner = " " + bundleIdentifier;
    std::vector<std::string> found;
    for (std::string line; std::getline(log, line);) {
        const auto at = line.find(" disabled (timeout) pid ");
        if (at != std::string::npos && line.size() >= owner.size() &&
            line.compare(line.size() - owner.size(), owner.size(), owner) == 0)
            found.push_back(line);
    }
    return found;
}

const std::string &programBundleIdentifier() {
    static const std::string identifier = TAVRIN_BUNDLE_IDENTIFIER;
    return identifier;
}

} // namespace TestSupport

#include "Support/TapTimeouts.h"

#include "Support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace TestSupport {

std::vector<std::string> tapTimeouts(const std::filesystem::path &sessionRoot,
                                     const std::string &bundleIdentifier) {
    std::ifstream log(sessionRoot / "private" / "var" / "log" / "session.log");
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

void expectTheGuardToFail(const std::string &undeclared, const std::string &declared) {
    const auto held = runOwnDisabledTest(undeclared);
    EXPECT_NE(held.status, 0) << held.out;
    EXPECT_NE(held.out.find("switched the program's tap off"), std::string::npos) << held.out;
    const auto meant = runOwnDisabledTest(declared);
    EXPECT_EQ(meant.status, 0) << meant.out;
}

} // namespace TestSupport

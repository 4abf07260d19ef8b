#pragma once

#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct ToolResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a tool with exactly these arguments and environment additions (an empty value removes the
// variable) and waits for it.
ToolResult runTool(const std::string &program, const std::vector<std::string> &arguments,
                   const std::map<std::string, std::string> &environment = {});

// Runs this test executable again on one disabled test (a test that only means something when a
// test of its own runs it and looks at how it ended, as the guard's do), output captured.
ToolResult runOwnDisabledTest(const std::string &test);

} // namespace TestSupport

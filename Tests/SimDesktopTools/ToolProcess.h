#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace SimDesktopTools {

struct ToolResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a tool with exactly these arguments and environment additions (an empty value removes the
// variable) and waits for it.
ToolResult runTool(const std::string &program, const std::vector<std::string> &arguments,
                   const std::map<std::string, std::string> &environment = {});

// A fresh folder, removed with everything in it at the end of the test.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path &path, const std::string &bytes, unsigned mode = 0644);
std::string readFile(const std::filesystem::path &path);

} // namespace SimDesktopTools

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace SimDesktop {

// Appends lines (time, pid, subsystem, category, level, message) to the session log, mode 0600.
// Keystrokes appear only at the debug level.
class Logger {
public:
    void open(const std::filesystem::path &file);
    void setDebug(bool debug) { debug_ = debug; }
    bool debug() const { return debug_; }
    void write(std::int32_t pid, const std::string &subsystem, const std::string &category,
               const std::string &level, const std::string &message);
    void server(const std::string &message) { write(0, "simdesk", "server", "default", message); }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool debug_ = false;
};

} // namespace SimDesktop

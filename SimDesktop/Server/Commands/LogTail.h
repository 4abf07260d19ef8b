#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Loop;
class Connections;
class Logger;

// `log tail`: the last lines of the session log, read from its end in blocks, a few milliseconds
// of them per turn of the loop, so a tail of any log never holds the session: every other
// connection is served between two turns. Reading stops once enough lines are found, or once
// they would not fit in a reply (then the caller is told so).
class LogTail : public std::enable_shared_from_this<LogTail> {
public:
    // Answers request `requestId` of the connection `token`, later.
    static void start(Loop &loop, Connections &connections, Logger &log, std::uint64_t token,
                      std::uint32_t requestId, std::size_t count, std::optional<std::string> category);
    LogTail(Loop &loop, Connections &connections, Logger &log, std::uint64_t token, std::uint32_t requestId,
            std::size_t count, std::optional<std::string> category);
    ~LogTail();
    LogTail(const LogTail &) = delete;
    LogTail &operator=(const LogTail &) = delete;

private:
    void step();
    // True when the tail is complete.
    bool take(std::string line);
    void finish();

    Loop &loop_;
    Connections &connections_;
    std::uint64_t token_;
    std::uint32_t requestId_;
    std::size_t count_;
    std::optional<std::string> category_;
    int fd_ = -1;
    off_t offset_ = 0;               // what is still to be read: [0, offset_)
    std::string partial_;            // the start of a line whose beginning is not read yet
    std::vector<std::string> lines_; // newest first
    std::size_t bytes_ = 0;
    bool tooLarge_ = false;
};

} // namespace SimDesktop

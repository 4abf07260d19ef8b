/*
 * Reads the log backwards from its end and answers a waiting request with the last matching lines.
 * start() makes a shared LogTail, and each step() reads blocks for a short time and feeds whole
 * lines, newest first, to take(). When take() has enough, or the start of the file is reached,
 * finish() replies; otherwise step() queues itself on the loop. That queued callback is what keeps
 * the object, and its open file, alive between turns.
 */
#include "SimDesktop/Server/Commands/LogTail.h"

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Loop/Loop.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;
// Checked between blocks, so a turn can run over by the time of one read.
constexpr auto TurnBudget = std::chrono::milliseconds(2);
// Room for the reply's framing and the quotes and commas around each line.
constexpr std::size_t ReplyRoom = MaxFrameSize - 4096;

// The fifth field of "date time pid subsystem category …".
std::string_view categoryOf(std::string_view line) {
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        at = line.find_first_not_of(' ', at);
        at = at == std::string_view::npos ? at : line.find(' ', at);
        if (at == std::string_view::npos)
            return {};
    }
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos)
        return {};
    // For the last field find() gives npos; the length is then too large and substr() cuts it at
    // the end of the line.
    return line.substr(at, line.find(' ', at) - at);
}

} // namespace

void LogTail::start(Loop &loop, Connections &connections, Logger &log, std::uint64_t token,
                    std::uint32_t requestId, std::size_t count, std::optional<std::string> category) {
    auto tail =
        std::make_shared<LogTail>(loop, connections, log, token, requestId, count, std::move(category));
    tail->step();
}

LogTail::LogTail(Loop &loop, Connections &connections, Logger &log, std::uint64_t token,
                 std::uint32_t requestId, std::size_t count, std::optional<std::string> category)
    : loop_(loop), connections_(connections), token_(token), requestId_(requestId), count_(count),
      category_(std::move(category)) {
    // If the open fails, offset_ stays 0, so the first step() finishes with an empty list. The end
    // is taken once, so lines logged later are not part of the answer.
    fd_ = ::open(log.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0)
        offset_ = ::lseek(fd_, 0, SEEK_END);
    offset_ = std::max<off_t>(offset_, 0);
}

LogTail::~LogTail() {
    if (fd_ >= 0)
        ::close(fd_);
}

void LogTail::step() {
    if (!connections_.connection(token_))
        return; // nobody waits for it any more
    const auto started = std::chrono::steady_clock::now();
    std::string block;
    while (count_ > 0 && offset_ > 0 && std::chrono::steady_clock::now() - started < TurnBudget) {
        const std::size_t size = std::min<std::size_t>(BlockSize, static_cast<std::size_t>(offset_));
        block.resize(size);
        const ssize_t n = ::pread(fd_, block.data(), size, offset_ - static_cast<off_t>(size));
        // A failed or short read ends the search, and the lines found so far are still sent. The
        // partial line is dropped, as its beginning is unknown.
        if (n != static_cast<ssize_t>(size)) {
            offset_ = 0;
            partial_.clear();
            break;
        }
        offset_ -= static_cast<off_t>(size);
        // The block ends where partial_ starts. With "ef" left over, a block "ab\ncd" gives
        // "ab\ncdef": "cdef" is taken and "ab" waits for the next block.
        std::string data = block + partial_;
        std::size_t end = data.size();
        for (std::size_t newline; end > 0 && (newline = data.rfind('\n', end - 1)) != std::string::npos;
             end = newline)
            if (take(data.substr(newline + 1, end - newline - 1))) {
                finish();
                return;
            }
        partial_ = data.substr(0, end);
    }
    // The first line of the file has no newline before it, so it is still in partial_ here.
    if (count_ == 0 || offset_ == 0) {
        take(std::move(partial_));
        finish();
        return;
    }
    loop_.after(std::chrono::milliseconds(0), [self = shared_from_this()] { self->step(); });
}

bool LogTail::take(std::string line) {
    if (line.empty() || lines_.size() >= count_)
        return lines_.size() >= count_;
    if (category_ && categoryOf(line) != *category_)
        return false;
    bytes_ += line.size() + 8;
    // The line that does not fit is not kept, hence the + 1 in finish(): 100 kept lines are
    // reported as the last 101.
    if (bytes_ > ReplyRoom) {
        tooLarge_ = true;
        return true;
    }
    lines_.push_back(std::move(line));
    return lines_.size() >= count_;
}

void LogTail::finish() {
    Connection *c = connections_.connection(token_);
    if (!c)
        return;
    if (tooLarge_) {
        connections_.fail(*c, requestId_, ErrorCode::Failed,
                          "reply too large: the last " + std::to_string(lines_.size() + 1) +
                              " lines are more than a reply holds; use a smaller -n");
        return;
    }
    // Reversed, so the caller gets the oldest line first.
    connections_.reply(*c, requestId_,
                       nlohmann::json(std::vector<std::string>(lines_.rbegin(), lines_.rend())));
}

} // namespace SimDesktop

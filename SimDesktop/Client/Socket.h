#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

// Small helpers for the clients' SOCK_SEQPACKET connections.
namespace SimDesktop::Socket {

// Connects to `path`; returns the fd (close-on-exec, blocking) or -1 with errno set.
int connectTo(const std::string &path);
// Sends one whole frame, waiting up to `deadline` for room. False when the peer is gone or time ran out.
bool sendFrame(int fd, const std::string &frame, std::chrono::milliseconds deadline);
// A receive buffer sized for the largest frame, allocated once per connection.
struct Buffer {
    Buffer();
    std::string_view view(std::size_t n) const { return {bytes.get(), n}; }
    std::unique_ptr<char[]> bytes;
};
inline constexpr long TimedOut = -1;
// Receives one frame into `buffer`, waiting up to `deadline` (negative: forever; zero: poll).
// Returns its size, TimedOut, or 0 when the peer closed or sent an oversized frame.
long receiveFrame(int fd, Buffer &buffer, std::chrono::milliseconds deadline);

} // namespace SimDesktop::Socket

#pragma once

#include <chrono>
#include <cstdint>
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
// A frame over the limit arrived: it is gone from the connection, which goes on, and `buffer`
// holds its start (the header, for whoever waits for it).
inline constexpr long Oversized = -2;
// Receives one frame into `buffer`, waiting up to `deadline` (negative: forever; zero: poll).
// Returns its size, TimedOut, Oversized, or 0 when the peer closed.
long receiveFrame(int fd, Buffer &buffer, std::chrono::milliseconds deadline);
// The size an oversized frame declared and its op and id, read from its header in `buffer`.
struct OversizedHeader {
    std::size_t size = 0;
    std::uint16_t op = 0;
    std::uint32_t id = 0;
};
OversizedHeader oversizedHeader(const Buffer &buffer);

} // namespace SimDesktop::Socket

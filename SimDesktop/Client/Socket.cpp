/*
 * Carries protocol frames over a Unix sequenced-packet socket, where one packet is one frame, so
 * nothing has to be split or joined. `connectTo` gives the descriptor that the frame functions
 * use. When `receiveFrame` answers `Oversized`, the buffer still holds the packet's beginning,
 * from which `oversizedHeader` tells which request it belonged to.
 */
#include "SimDesktop/Client/Socket.h"

#include "SimDesktop/Protocol/Frame.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SimDesktop::Socket {

int connectTo(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Leaves room for the terminating NUL, which the zeroed address supplies: with Linux's
    // 108-byte field the longest path is 107 bytes.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A packet must fit the send buffer whole; the default (about 208 KiB) is far below the largest
    // frame the protocol allows. The kernel doubles the value for its own bookkeeping.
    const int sendBuffer = static_cast<int>(MaxFrameSize) + 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        // `close` may change `errno`, and the caller needs the reason the connect failed.
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool sendFrame(int fd, const std::string &frame, std::chrono::milliseconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // A closed peer gives an error instead of SIGPIPE, and a full buffer returns at once, so
        // all waiting happens in `poll` under the deadline.
        ssize_t n = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(frame.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        return false;
    }
}

// The same size as `receiveFrame` passes to `recv`; the two must change together.
Buffer::Buffer() : bytes(new char[MaxFrameSize + 1]) {}

long receiveFrame(int fd, Buffer &buffer, std::chrono::milliseconds deadline) {
    // A positive deadline waits that long, zero takes only what is already there, and a negative
    // one blocks until a packet comes.
    if (deadline.count() > 0) {
        pollfd p{fd, POLLIN, 0};
        int r;
        do
            r = ::poll(&p, 1, static_cast<int>(deadline.count()));
        while (r < 0 && errno == EINTR);
        if (r == 0)
            return TimedOut;
    }
    for (;;) {
        // MSG_TRUNC returns the packet's real length even when it exceeds the buffer, which is how
        // an oversized one is noticed.
        ssize_t n = ::recv(fd, buffer.bytes.get(), MaxFrameSize + 1,
                           MSG_TRUNC | (deadline.count() >= 0 ? MSG_DONTWAIT : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return TimedOut;
        // The end of the connection and any other receive error are both answered with 0.
        if (n <= 0)
            return 0;
        // A packet is taken whole or not at all: the truncated rest is dropped by the kernel.
        if (!frameFits(static_cast<std::size_t>(n)))
            return Oversized;
        return static_cast<long>(n);
    }
}

OversizedHeader oversizedHeader(const Buffer &buffer) {
    Reader in(buffer.view(FrameHeaderSize));
    OversizedHeader header;
    header.size = in.u32();
    header.op = in.u16();
    // Read only to step over it: the fields before `id` take 4 + 2 + 2 bytes.
    in.u16();
    header.id = in.u32();
    return header;
}

} // namespace SimDesktop::Socket

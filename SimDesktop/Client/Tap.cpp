/*
 * A tap is set up over a second socket of its own with blocking calls, after which the socket
 * turns non-blocking and `dispatch` serves events from it. Switching the tap on or off and asking
 * for its state go through `events_` instead, by tap id. The methods share `valid_`, which only
 * goes from true to false; the descriptor stays open until the destructor, even after the tap has
 * become invalid.
 */
#include "SimDesktop/Client/Tap.h"

#include "SimDesktop/Client/EventsClient.h"
#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Protocol/Messages.h"

#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace SimDesktop {

// The order matters: the main connection must be up, then the new socket connects, says hello and
// only then asks for the tap.
std::unique_ptr<Tap> Tap::create(EventsClient &events, TapPoint point, TapPlacement placement,
                                 TapOptions options, std::uint64_t eventsOfInterest, Callback callback) {
    ClientConnection &connection = events.connection();
    try {
        connection.reconnectIfGone();
    } catch (const ClientError &) {
        return nullptr;
    }
    if (!connection.isConnected())
        return nullptr;
    int fd = Socket::connectTo(connection.socketPath());
    if (fd < 0)
        return nullptr;
    auto deadline = connection.options().deadline;
    Socket::Buffer buffer;
    // One request and its reply. A timeout, an oversized frame, a closed peer, an undecodable
    // frame and a reply of another kind all come back as `nullopt`. The id can stay 1 because only
    // one request is outstanding at a time. The deadline applies to sending and to receiving
    // separately, so one call may take twice as long.
    auto call = [&](Op op, const nlohmann::json &args) -> std::optional<nlohmann::json> {
        if (!Socket::sendFrame(fd, encodeValueFrame(op, 1, args), deadline))
            return std::nullopt;
        long n = Socket::receiveFrame(fd, buffer, deadline);
        if (n <= 0)
            return std::nullopt;
        try {
            Frame f = decodeFrame(buffer.view(static_cast<std::size_t>(n)));
            if (f.op != Op::Reply)
                return std::nullopt;
            return decodeValuePayload(f.payload);
        } catch (const ProtocolError &) {
            return std::nullopt;
        }
    };
    auto hello = call(Op::Hello, {{"version", ProtocolVersion}, {"role", "tap"}});
    auto created = hello ? call(Op::CreateTap, {{"point", static_cast<std::uint32_t>(point)},
                                                {"placement", static_cast<std::uint32_t>(placement)},
                                                {"options", static_cast<std::uint32_t>(options)},
                                                {"mask", eventsOfInterest}})
                         : std::nullopt;
    if (!created || !created->contains("tapId")) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The constructor is private, so `make_unique` cannot reach it. From here the tap owns `fd`.
    return std::unique_ptr<Tap>(new Tap(events, fd, (*created)["tapId"].get<std::uint32_t>(),
                                        static_cast<std::uint32_t>(options), std::move(callback)));
}

Tap::Tap(EventsClient &events, int fd, std::uint32_t id, std::uint32_t options, Callback callback)
    : events_(events), fd_(fd), id_(id), options_(options), callback_(std::move(callback)),
      buffer_(std::make_unique<Socket::Buffer>()) {}

Tap::~Tap() {
    if (fd_ >= 0)
        ::close(fd_); // the server removes a tap whose connection closes
}

// Works in two passes: drain the socket, then handle what was read. That lets a notice cancel a
// request that arrived before it: with request 7 followed by a notice whose `staleSequence` is 7,
// the callback does not run for 7.
bool Tap::dispatch() {
    if (!valid_)
        return false;
    struct Item {
        Op op;
        std::uint32_t sequence;
        std::string payload;
    };
    std::vector<Item> batch;
    std::set<std::uint32_t> stale;
    Socket::Buffer &buffer = *buffer_;
    bool closed = false;
    for (;;) {
        long n = Socket::receiveFrame(fd_, buffer, std::chrono::milliseconds{0});
        if (n == Socket::TimedOut)
            break;
        if (n == Socket::Oversized)
            continue; // gone whole; the tap's verdicts go on
        if (n == 0) {
            // Only noted here, so that frames read before the close are still handled below.
            closed = true;
            break;
        }
        try {
            Frame f = decodeFrame(buffer.view(static_cast<std::size_t>(n)));
            if (f.op == Op::TapNotice) {
                auto notice = TapNoticeMessage::decode(f.payload);
                if (notice.staleSequence != 0)
                    stale.insert(notice.staleSequence);
            }
            // The payload is copied because the next receive reuses `buffer`.
            batch.push_back({f.op, f.id, std::string(f.payload)});
        } catch (const ProtocolError &) {
        }
    }
    for (const Item &item : batch) {
        // An earlier notice, or the callback calling `invalidate`, may have ended the tap; the
        // rest of the batch is then dropped.
        if (!valid_)
            break;
        if (item.op == Op::TapRequest) {
            if (stale.count(item.sequence))
                continue; // the server already passed this event on
            TapRequestMessage request;
            try {
                request = TapRequestMessage::decode(item.payload);
            } catch (const ProtocolError &) {
                continue;
            }
            // The callback gets the event by reference, so its changes are what the verdict below
            // carries.
            bool pass = callback_(request.event);
            if (request.listenOnly)
                continue;
            // Passing gives `false` and the event as the callback left it; swallowing gives `true`
            // and an empty event. The request's sequence goes back with the verdict to match the
            // two.
            TapVerdictMessage verdict{id_, !pass, pass ? std::move(request.event) : Event{}};
            if (!Socket::sendFrame(fd_, encodeFrame(Op::TapVerdict, item.sequence, verdict.encode()),
                                   std::chrono::milliseconds{1000}))
                closed = true;
        } else if (item.op == Op::TapNotice) {
            TapNoticeMessage notice;
            try {
                notice = TapNoticeMessage::decode(item.payload);
            } catch (const ProtocolError &) {
                continue;
            }
            if (notice.kind == TapNoticeKind::Invalidated) {
                markInvalid();
            } else if (notice.kind == TapNoticeKind::Disabled) {
                // Only the type and time are filled in. The tap stays valid, so the callback may
                // enable it again.
                Event pseudo;
                pseudo.type = notice.pseudoType;
                pseudo.timestamp = Event::now();
                callback_(pseudo);
            }
        }
    }
    if (closed)
        markInvalid();
    return valid_;
}

// Failures are swallowed; `isEnabled` tells whether the change took hold.
void Tap::setEnabled(bool enabled) {
    if (!valid_)
        return;
    try {
        events_.setTapEnabled(id_, enabled);
    } catch (const ClientError &) {
    }
}

bool Tap::isEnabled() const {
    if (!isValid())
        return false;
    try {
        bool valid = false;
        bool enabled = events_.tapEnabled(id_, &valid);
        return valid && enabled;
    } catch (const ClientError &) {
        return false;
    }
}

bool Tap::isValid() const {
    if (!valid_ || !events_.connection().isConnected())
        return false;
    // With no events asked for, `poll` reports only hang-ups and errors, and the zero timeout
    // keeps it from waiting. Frames waiting to be read are left alone.
    pollfd p{fd_, 0, 0};
    ::poll(&p, 1, 0);
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void Tap::invalidate() {
    if (!valid_)
        return;
    // The socket is shut down but not closed: a loop may still watch the descriptor, and closing
    // it would let the system give the same number to something else.
    markInvalid();
    ::shutdown(fd_, SHUT_RDWR);
}

void Tap::markInvalid() {
    valid_ = false;
}

} // namespace SimDesktop

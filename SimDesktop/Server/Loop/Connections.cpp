/*
 * Accepts local clients on two Unix sockets, reads their frames and sends or queues what goes back
 * to them. The loop reports a token to take, which accepts on a listener, or flushes and reads on
 * a connection; a decoded frame goes to the frame handler. Outgoing values are encoded by
 * sendValue and pass through send, which writes at once or queues for flush. Closing has two
 * stages: close only marks the connection, and dropClosed later frees it, so references and loops
 * over the map stay valid within a turn. Handlers must be installed before frames arrive.
 */
#include "SimDesktop/Server/Loop/Connections.h"

#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Loop/Loop.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

// Accepted connections are numbered from 1000 upwards, so these two tokens cannot collide with
// theirs.
constexpr std::uint64_t AppListenerToken = 1;
constexpr std::uint64_t ControlListenerToken = 2;
constexpr std::size_t MaxBufferedOutput = 4u << 20;

} // namespace

Connections::~Connections() {
    for (auto &[token, c] : connections_)
        ::close(c->fd);
    for (int fd : {appListener_, controlListener_, spareFd_})
        if (fd >= 0)
            ::close(fd);
    // Only what this server made goes: a server refused at start leaves the running one alone.
    for (const auto &path : bound_)
        ::unlink(path.c_str());
}

// Both sockets are bound before either is watched, so a failure on the second throws with nothing
// registered in the loop.
void Connections::listen(const std::string &appPath, const std::string &controlPath) {
    appListener_ = listenOn(appPath);
    controlListener_ = listenOn(controlPath);
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    loop_.watch(appListener_, AppListenerToken);
    loop_.watch(controlListener_, ControlListenerToken);
}

int Connections::listenOn(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address is zero-filled and the path must be shorter than the field, which leaves a
    // terminating null: a field of 108 bytes takes a path of up to 107.
    if (path.size() >= sizeof addr.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.data(), path.size());
    // Sequenced packets keep message boundaries, so one send is one frame and one recv returns one
    // frame. The reading and sending code relies on this and has no reassembly.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0)
        throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
    ::chmod(path.c_str(), 0600);
    // Recorded only after bind has succeeded. Bind fails on a path that already exists, so another
    // server's socket never enters the list that the destructor unlinks.
    bound_.push_back(path);
    return fd;
}

bool Connections::take(std::uint64_t token, std::uint32_t events) {
    if (token == AppListenerToken || token == ControlListenerToken) {
        accept(token == AppListenerToken ? appListener_ : controlListener_, token == ControlListenerToken);
        return true;
    }
    // A connection closed earlier in the same turn is no longer found, so its remaining events are
    // ignored and the caller gets false.
    Connection *c = connection(token);
    if (!c)
        return false;
    if (events & EPOLLOUT)
        flush(*c);
    // Hangups and errors also lead to a read, because recv is what reports the end or the error
    // and closes the connection. Frames the peer sent before leaving are still read first, one per
    // turn.
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
        readFrom(*c);
    return true;
}

void Connections::accept(int listener, bool control) {
    // Takes everyone waiting in the backlog; the listener does not block, so the loop ends when
    // accept4 has nothing more to give.
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && spareFd_ >= 0) {
            // Out of descriptors: the waiting peer would stay in the backlog and wake the
            // level-triggered loop again at once. The spare one makes room to take it and close it,
            // so it hears at once that it was not served.
            ::close(spareFd_);
            fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                log_.server("closed a new connection: out of file descriptors");
            }
            // Reopened for the next shortage. If this fails, spareFd_ becomes -1 and the branch is
            // skipped from then on. If the waiting peer had already gone, fd is still negative and
            // the function returns below.
            spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                continue;
        }
        if (fd < 0)
            return;
        ucred cred{};
        socklen_t len = sizeof cred;
        // The kernel supplies these credentials, so the peer's uid and pid do not depend on
        // anything it says. Only the user the server runs as is admitted.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            log_.server("refused a connection from uid " + std::to_string(cred.uid) + " pid " +
                        std::to_string(cred.pid));
            refuse(fd);
            continue;
        }
        // A packet must fit the send buffer whole, so a large frame needs a large buffer. This
        // asks for 4 MiB, which the system may cap.
        int size = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->token = nextToken_++;
        c->onControlSocket = control;
        c->pid = cred.pid;
        c->uid = cred.uid;
        loop_.watch(fd, c->token);
        // std::move is only a cast here, so c->token can still be read for the key; ownership
        // passes in the assignment itself.
        connections_[c->token] = std::move(c);
    }
}

// Told before the close, so the peer reports a refusal rather than a silent server. The close
// waits a moment: closing over the peer's unread handshake would reset it before it reads this.
void Connections::refuse(int fd) {
    const std::string refusal =
        encodeValueFrame(Op::Error, 0,
                         {{"code", ErrorCode::NotPermitted},
                          {"message", "the desktop server refused a connection from another user"}});
    (void)!::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // This descriptor never enters connections_, so the timer alone is responsible for closing it.
    loop_.after(std::chrono::seconds(1), [fd] { ::close(fd); });
}

// A closing connection counts as gone, though its object lives until dropClosed. Callers that hold
// a token across turns look it up here each time instead of keeping the pointer.
Connection *Connections::connection(std::uint64_t token) {
    auto it = connections_.find(token);
    return it == connections_.end() || it->second->closing ? nullptr : it->second.get();
}

// The map is ordered by token, so when several connections of one process made a claim, the oldest
// one wins.
std::string Connections::claimedBundleIdOf(pid_t pid) const {
    for (const auto &[token, c] : connections_)
        if (c->pid == pid && !c->claimedBundleId.empty())
            return c->claimedBundleId;
    return {};
}

// Only the first call counts, so a later reason is not logged. An empty reason, as for an ordinary
// hangup, logs nothing. The descriptor stays open until dropClosed.
void Connections::close(Connection &c, const std::string &why) {
    if (c.closing)
        return;
    if (!why.empty())
        log_.server("closing connection of pid " + std::to_string(c.pid) + ": " + why);
    c.closing = true;
}

void Connections::dropClosed() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (!it->second->closing) {
            ++it;
            continue;
        }
        // Taken out of the map before the handler runs, so the handler finds neither its token nor
        // its share of count(), yet can still read its fields. The iterator has already moved on
        // by then.
        std::unique_ptr<Connection> c = std::move(it->second);
        it = connections_.erase(it);
        // Unwatched while the descriptor is still open; once closed, its number may be reused by
        // another file.
        loop_.unwatch(c->fd);
        ::close(c->fd);
        if (onClosed_)
            onClosed_(*c);
    }
}

// Does not skip closing connections, so frames queued before a close get one more attempt. What a
// full socket refuses stays queued.
void Connections::flushAll() {
    for (auto &[token, c] : connections_)
        flush(*c);
}

void Connections::read(std::uint64_t token) {
    if (Connection *c = connection(token))
        readFrom(*c);
}

// One frame per call, so per turn of the loop: every other connection with a frame waiting is
// served before this one's next, however many it has queued (the level-triggered loop comes back
// for the rest). Decoding a frame has a bound of its own (Frame.cpp), so one turn is short.
void Connections::readFrom(Connection &c) {
    // MSG_TRUNC makes recv return the packet's real length even when it exceeds the buffer. The
    // extra byte and the frameFits check below therefore catch an oversized frame before that
    // length is used to view the buffer.
    static std::unique_ptr<char[]> buffer(new char[MaxFrameSize + 1]);
    while (!c.closing) {
        ssize_t n = ::recv(c.fd, buffer.get(), MaxFrameSize + 1, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Zero means that the peer has closed its end; other errors are handled the same way,
        // without a log line.
        if (n <= 0) {
            close(c, "");
            return;
        }
        if (!frameFits(static_cast<std::size_t>(n))) {
            close(c, "oversized frame");
            return;
        }
        Frame f;
        try {
            f = decodeFrame(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
        } catch (const ProtocolError &e) {
            close(c, std::string("malformed frame: ") + e.what());
            return;
        }
        onFrame_(c, f);
        return;
    }
}

void Connections::send(Connection &c, const std::string &frame) {
    if (c.closing)
        return;
    // The peer would drop a frame over the limit and take the connection for closed.
    if (!frameFits(frame.size())) {
        log_.server("a message of " + std::to_string(frame.size()) + " bytes to pid " +
                    std::to_string(c.pid) + " is over the frame limit and was not sent");
        return;
    }
    // Writes directly only when nothing is queued; otherwise this frame would overtake earlier
    // ones. Output events are requested just once, as the queue goes from empty to filled.
    if (c.output.empty()) {
        ssize_t n = ::send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(frame.size()))
            return;
        // A packet goes out whole or not at all, so a short count is a failure like any other
        // error. Only a full socket leads to queueing.
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(c, "send failed");
            return;
        }
        loop_.watchOutput(c.fd, c.token, true);
    }
    c.outputBytes += frame.size();
    c.output.push_back(frame);
    // The new frame is counted before the test: 3 MiB queued plus a 2 MiB frame makes 5 MiB and
    // closes the connection, while exactly 4 MiB is still allowed.
    if (c.outputBytes > MaxBufferedOutput)
        close(c, "client does not read (output over 4 MiB)");
}

void Connections::flush(Connection &c) {
    while (!c.output.empty()) {
        const std::string &frame = c.output.front();
        ssize_t n = ::send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // Output stays watched, so take calls again when the socket has room.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n != static_cast<ssize_t>(frame.size())) {
            close(c, "send failed");
            return;
        }
        // The size is subtracted before the pop, because frame refers to the element being
        // removed.
        c.outputBytes -= frame.size();
        c.output.pop_front();
    }
    // With the queue empty the socket is nearly always writable, and a level-triggered loop would
    // wake for it again and again.
    loop_.watchOutput(c.fd, c.token, false);
}

void Connections::sendValue(Connection &c, Op op, std::uint32_t id, const nlohmann::json &value) {
    std::string frame = encodeValueFrame(op, id, value);
    send(c, frame);
    // A request is told why it got nothing.
    if (op == Op::Reply && !frameFits(frame.size()))
        fail(c, id, ErrorCode::Failed,
             "reply too large: " + std::to_string(frame.size()) + " bytes, a reply holds at most " +
                 std::to_string(MaxFrameSize) + "; ask for less (-n where the command takes it)");
}

void Connections::fail(Connection &c, std::uint32_t id, int code, const std::string &message) {
    sendValue(c, Op::Error, id, {{"code", code}, {"message", message}});
}

// Connections without a role and tap connections receive nothing. A send that fails here only
// marks its connection, so the iteration goes on undisturbed.
void Connections::broadcast(const std::string &frame, bool appsOnly) {
    for (auto &[token, c] : connections_)
        if (!c->closing &&
            (c->role == Connection::Role::App ||
             (!appsOnly && (c->role == Connection::Role::Tool || c->role == Connection::Role::Control))))
            send(*c, frame);
}

void Connections::broadcastNotice(const nlohmann::json &notice, bool appsOnly) {
    broadcast(encodeValueFrame(Op::Notice, 0, notice), appsOnly);
}

// Chosen by the observer flag alone, whatever the connection's role.
void Connections::broadcastToWorkspaceObservers(const std::string &frame) {
    for (auto &[token, c] : connections_)
        if (!c->closing && c->observesWorkspace)
            send(*c, frame);
}

// Goes to connections whose darwinNames holds exactly this name, whatever their role; the frame is
// encoded once for all of them.
void Connections::postDarwin(const std::string &name) {
    std::string frame = encodeValueFrame(Op::Darwin, 0, {{"name", name}});
    for (auto &[token, c] : connections_)
        if (!c->closing && c->darwinNames.count(name))
            send(*c, frame);
}

} // namespace SimDesktop

/*
 * Keeps one socket to the desktop server and shares it between calls that wait for a reply, calls
 * that take a completion, and one-way messages. The handshake runs on the connecting thread; after
 * it a single reader thread receives the frames, handing replies to their waiters by id and other
 * messages to the handlers that were set. Handlers therefore run on the reader thread, where a
 * synchronous request is refused. When the server goes away the reader fails the pending replies,
 * and the next synchronous request or raw send reconnects, if the options allow, and runs the
 * restore steps in the order they were added.
 */
#include "SimDesktop/Client/ClientConnection.h"

#include "SimDesktop/Client/PendingReplies.h"
#include "SimDesktop/Client/ProcessEnding.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

using namespace std::chrono_literals;

// A message too large for a frame is refused here, and the connection goes on.
void checkSize(const std::string &frame, Op op) {
    if (auto refused = oversizedFrame(op, frame.size()))
        throw ClientError(ClientError::Kind::Refused, *refused, ErrorCode::BadRequest);
}

// Builds the exception for an error body from the server. Absent fields get defaults, so {"code":
// 7} becomes "request refused" with code 7, and a body that is not an object gives the same text
// with code 0.
ClientError errorFrom(const nlohmann::json &body) {
    std::string message = body.is_object() ? body.value("message", "request refused") : "request refused";
    int code = body.is_object() ? body.value("code", 0) : 0;
    return ClientError(ClientError::Kind::Refused, message, code);
}

} // namespace

// State shared by the calling threads and the reader thread. Three locks split it: writeMutex for
// sending, handlerMutex for the handler functions, reconnectMutex for bringing the connection
// back.
struct ClientConnection::Impl {
    // Held for one whole frame, so frames sent from different threads cannot interleave on the
    // socket.
    std::mutex writeMutex;
    PendingReplies replies;
    // -1 while there is no socket. The reader gets its own copy of the number, so this one may be
    // replaced only after that thread has been joined.
    int fd = -1;
    std::thread reader;
    // Set by stop() before the socket is shut down, so the reader can tell a wanted end from a
    // lost server.
    std::atomic<bool> stopping{false};
    // Counts successful handshakes. Each reader remembers the number it was started with and
    // leaves the shared state alone if a newer connection has taken over.
    std::atomic<std::uint64_t> generation{0};
    // Written by the reader itself as it starts, and compared by calls that must not block on that
    // thread.
    std::atomic<std::thread::id> readerId;

    // Guards the handler functions below. They are copied out under it and called after it is
    // released, so a handler may itself set handlers; one that was just replaced can still finish
    // a call already begun.
    std::mutex handlerMutex;
    std::function<void(const std::string &)> darwin;
    std::function<void(const WorkspaceNotification &)> workspace;
    std::function<void(const DeliveredEvent &)> delivery;
    std::function<void(const DeliveredEvent &)> monitor;
    std::function<void(const AppCommand &)> appCommand;
    std::function<void(const std::string &, const nlohmann::json &)> notice;
    std::function<void(const std::string &, const AppRecord &)> applications;
    std::function<void()> lost;
    // Gets the one-way messages undecoded, after the typed handler for the same message has run.
    std::function<void(Op, std::string_view)> windowSystem;
    std::function<void(const nlohmann::json &)> axRequest;
    // Gives the error number to send back for a confirmation request; with none set the answer is
    // Success.
    std::function<int(const nlohmann::json &)> confirmation;
    // A handler of the workspace's notices is set: the desktop sends them to this connection.
    std::atomic<bool> observesWorkspace{false};

    std::recursive_mutex reconnectMutex; // a restore step may find the server gone again
    std::chrono::steady_clock::time_point lastReconnect;
    // Run in order after each reconnect, not after the first connect.
    std::vector<std::function<void()>> restoreSteps;
};

ClientConnection::ClientConnection(Options options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    // An explicit path wins, then a non-empty SIMDESK_SOCKET, then a session started on demand.
    // The result is kept in socketPath_, so a reconnect goes to the same path without choosing
    // again.
    socketPath_ = options_.socketPath;
    if (socketPath_.empty()) {
        if (const char *env = std::getenv("SIMDESK_SOCKET"); env && *env)
            socketPath_ = env;
        else if (options_.autoStart)
            socketPath_ = ServerProcess::startDefaultSession();
        else
            throw ClientError(ClientError::Kind::Unreachable,
                              "no desktop session (SIMDESK_SOCKET is not set)");
    }
    // If this throws, the destructor does not run; connect() has closed its own descriptor by
    // then.
    connect();
    // First of the steps, so a table the areas fill again hears every notice after its filling.
    addRestoreStep([this] {
        if (impl_->observesWorkspace)
            requestConfirmOnly(Op::ObserveWorkspace, nlohmann::json::object());
    });
}

ClientConnection::~ClientConnection() {
    // Client's destructor has already called this by the time its base is destroyed; the
    // joinable() test lets the second call pass without another join.
    stop();
    if (impl_->fd >= 0)
        ::close(impl_->fd);
    // Closing comes after the join in stop(), so the reader never reads from a descriptor number
    // the system has given to something else.
    impl_->replies.failAll("the client was closed");
}

void ClientConnection::stop() {
    impl_->stopping = true;
    // Shutting down, rather than closing, wakes a reader blocked in receive while the descriptor
    // stays valid until the join is done.
    if (impl_->fd >= 0)
        ::shutdown(impl_->fd, SHUT_RDWR);
    if (impl_->reader.joinable())
        impl_->reader.join();
    impl_->replies.stop();
}

// Opens the socket and does the handshake synchronously, before a reader exists, so the answer is
// read directly here and does not pass through PendingReplies. The members describing the
// connection become live only once the server has accepted; on failure the descriptor is closed
// and a ClientError thrown.
void ClientConnection::connect() {
    int fd = Socket::connectTo(socketPath_);
    if (fd < 0)
        throw ClientError(ClientError::Kind::Unreachable,
                          "cannot reach the desktop server at " + socketPath_);
    nlohmann::json hello = {
        {"version", ProtocolVersion}, {"role", roleName(options_.role)}, {WindowWire::ConfirmsAX, true}};
    if (!options_.bundleId.empty())
        hello["bundleId"] = options_.bundleId;
    Socket::Buffer buffer;
    // Stays 0 when the send fails, so a failed send and a missing answer end in the same
    // Unreachable error.
    long n = 0;
    if (Socket::sendFrame(fd, encodeValueFrame(Op::Hello, 1, hello), options_.deadline))
        n = Socket::receiveFrame(fd, buffer, options_.deadline);
    nlohmann::json reply;
    try {
        if (n <= 0)
            throw ClientError(ClientError::Kind::Unreachable,
                              "the desktop server did not answer the handshake");
        Frame f = decodeFrame(buffer.view(static_cast<std::size_t>(n)));
        // Decoded before the op is checked, because a refusal carries its message and code in the
        // same payload.
        reply = decodeValuePayload(f.payload);
        if (f.op != Op::Reply)
            throw errorFrom(reply);
        ownPid_ = reply.at("pid").get<std::int32_t>();
        serverPid_ = reply.at("serverPid").get<std::int32_t>();
        if (reply.contains("front") && reply["front"].is_object())
            frontApp_.store(std::make_shared<const AppRecord>(AppRecord::fromJson(reply["front"])));
        else
            frontApp_.store(nullptr);
    } catch (const ClientError &) {
        ::close(fd);
        // Passed on as it is, so the caller still sees Unreachable or Refused; other exceptions,
        // such as a missing "pid", become Protocol errors below.
        throw;
    } catch (const std::exception &e) {
        ::close(fd);
        throw ClientError(ClientError::Kind::Protocol, std::string("bad handshake reply: ") + e.what());
    }
    impl_->fd = fd;
    // Set before the reader starts. The reader may find the server gone at once and clear it, and
    // a later store here would hide that.
    connected_ = true;
    std::uint64_t generation = ++impl_->generation;
    impl_->reader = std::thread([this, fd, generation] { readerLoop(fd, generation); });
}

// Ends the old reader before its descriptor is closed, then connects and runs the restore steps.
// connect() has already set connected_ by the time the steps run, which they need because
// requestAsync refuses to send without it.
void ClientConnection::reconnect() {
    if (impl_->fd >= 0) {
        ::shutdown(impl_->fd, SHUT_RDWR);
        if (impl_->reader.joinable())
            impl_->reader.join();
        ::close(impl_->fd);
        impl_->fd = -1;
    }
    connected_ = false;
    // Replies belonging to the old socket can no longer arrive, so their waiters are released
    // before the new connection exists.
    impl_->replies.failAll("reconnecting");
    connect();
    for (const auto &step : impl_->restoreSteps)
        step();
}

// Called ahead of a send. With reconnectOnUse off it returns quietly, and the caller's own check
// of connected_ raises the error.
void ClientConnection::reconnectIfGone() {
    if (connected_ || !options_.reconnectOnUse)
        return;
    // The reader thread cannot wait for itself to end; it is winding down, so a later call tries.
    if (std::this_thread::get_id() == impl_->readerId.load())
        throw ClientError(ClientError::Kind::Disconnected, "the desktop server is gone");
    std::lock_guard lock(impl_->reconnectMutex);
    // Checked again under the lock: a thread that waited here while another reconnected must not
    // tear down the fresh connection.
    if (connected_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Limits attempts to one per half second, so a burst of calls against a dead server fails
    // quickly. After an attempt at 0 ms, a call at 300 ms throws at once and one at 500 ms tries
    // again.
    if (now - impl_->lastReconnect < 500ms)
        throw ClientError(ClientError::Kind::Disconnected, "the desktop server is gone");
    // Recorded before the attempt, so failed attempts count too, and a restore step that finds the
    // server gone again within the half second gets an error instead of starting another
    // reconnect.
    impl_->lastReconnect = now;
    reconnect();
}

void ClientConnection::addRestoreStep(std::function<void()> step) {
    impl_->restoreSteps.push_back(std::move(step));
}

// Body of the reader thread. Bad frames and failing handlers are skipped; only a receive result of
// zero or below ends the loop.
void ClientConnection::readerLoop(int fd, std::uint64_t generation) {
    impl_->readerId = std::this_thread::get_id();
    Socket::Buffer buffer;
    for (;;) {
        long n = Socket::receiveFrame(fd, buffer, std::chrono::milliseconds{-1});
        // Tested ahead of the n <= 0 exit, so an oversized frame is not taken for the end of the
        // connection.
        if (n == Socket::Oversized) {
            skipOversized(Socket::oversizedHeader(buffer));
            continue;
        }
        if (n <= 0)
            break;
        Frame f;
        try {
            f = decodeFrame(buffer.view(static_cast<std::size_t>(n)));
        } catch (const ProtocolError &) {
            continue;
        }
        if (f.op == Op::Reply || f.op == Op::Error) {
            // The callback fills in either the result or the error. It captures the frame by
            // reference, and that frame lives for one turn of the loop, so it must not be kept for
            // later.
            impl_->replies.complete(f.id, [&](nlohmann::json &result, std::optional<ClientError> &error) {
                try {
                    nlohmann::json body = decodeValuePayload(f.payload);
                    if (f.op == Op::Reply)
                        result = std::move(body);
                    else
                        error = errorFrom(body);
                } catch (const ProtocolError &e) {
                    error = ClientError(ClientError::Kind::Protocol, e.what());
                }
            });
            continue;
        }
        try {
            // The catch also takes exceptions thrown by the handlers, which would otherwise leave
            // the thread function and terminate the process.
            dispatchOneWay(f.op, f.payload);
        } catch (const std::exception &) {
            // A malformed notification is dropped; the connection stays.
        }
    }
    if (impl_->generation != generation)
        return;
    connected_ = false;
    // connected_ is cleared first, so a waiter that wakes and tries again sees the connection as
    // gone and goes through reconnectIfGone().
    impl_->replies.failAll("the desktop server closed the connection");
    std::function<void()> lost;
    {
        std::lock_guard lock(impl_->handlerMutex);
        lost = impl_->lost;
    }
    // Called without handlerMutex, on the reader thread. A synchronous request from this handler
    // is refused, since the thread that would restore the connection has to join this one.
    if (lost && !impl_->stopping && !ProcessEnding::underway())
        lost();
}

// A frame too large to take is gone whole; the connection goes on. What waited for it is told at
// once rather than at its deadline, and the process's log says what was missed.
void ClientConnection::skipOversized(const Socket::OversizedHeader &header) {
    const Op op = static_cast<Op>(header.op);
    std::fprintf(stderr,
                 "simdesktop: a message from the desktop (%s, %zu bytes) is over the frame limit of %zu "
                 "bytes and was skipped\n",
                 opName(op), header.size, MaxFrameSize);
    std::fflush(stderr);
    // The header still carries the id, which is enough to find the waiter. One-way messages have
    // no waiter and are just logged.
    if (op == Op::Reply || op == Op::Error)
        impl_->replies.complete(header.id, [&](nlohmann::json &, std::optional<ClientError> &error) {
            error = ClientError(ClientError::Kind::Protocol, "the desktop's answer of " +
                                                                 std::to_string(header.size) +
                                                                 " bytes is over the frame limit");
        });
}

void ClientConnection::dispatchOneWay(Op op, std::string_view payload) {
    // Returns with handlerMutex released, which the lock below depends on. If it throws on a
    // malformed body, the window system handler does not get that message either.
    dispatchTyped(op, payload);
    std::function<void(Op, std::string_view)> windowSystem;
    {
        std::lock_guard lock(impl_->handlerMutex);
        windowSystem = impl_->windowSystem;
    }
    if (windowSystem)
        windowSystem(op, payload);
}

void ClientConnection::dispatchTyped(Op op, std::string_view payload) {
    std::unique_lock lock(impl_->handlerMutex);
    switch (op) {
    case Op::Delivered:
    case Op::MonitorEvent: {
        // Both kinds carry the same event encoding and differ only in which handler receives them.
        // The event is decoded only if there is a handler.
        auto handler = op == Op::Delivered ? impl_->delivery : impl_->monitor;
        lock.unlock();
        if (handler)
            handler(DeliveredEvent::decode(payload));
        return;
    }
    case Op::Darwin: {
        auto handler = impl_->darwin;
        lock.unlock();
        nlohmann::json body = decodeValuePayload(payload);
        if (handler)
            handler(body.at("name").get<std::string>());
        return;
    }
    case Op::Workspace: {
        auto handler = impl_->workspace;
        auto applications = impl_->applications;
        lock.unlock();
        nlohmann::json body = decodeValuePayload(payload);
        WorkspaceNotification n;
        n.name = body.at("name").get<std::string>();
        if (body.contains("app") && body["app"].is_object())
            n.app = AppRecord::fromJson(body["app"]);
        // Runs before the general handler, so a table of applications kept from this news is up to
        // date when that handler looks at it.
        if (n.app && applications)
            applications(n.name, *n.app);
        if (handler)
            handler(n);
        return;
    }
    case Op::AppCommand: {
        auto handler = impl_->appCommand;
        lock.unlock();
        const AppCommand c = AppCommand::fromJson(decodeValuePayload(payload));
        if (handler)
            handler(c);
        return;
    }
    case Op::AXRequest: {
        auto handler = impl_->axRequest;
        auto confirmation = impl_->confirmation;
        lock.unlock();
        nlohmann::json request = decodeValuePayload(payload);
        // A missing deadline reads as 0 and so counts as past. With a deadline of 1000 an answer
        // goes out when the clock reads 1000, but not at 1001.
        if (request.value("call", std::string()) == WindowWire::ConfirmCall) {
            // Answered here rather than by the handler: a process that runs answers, whatever its
            // main thread does. Past its deadline the caller was told it failed, so no answer.
            if (request.value("deadline", std::uint64_t{0}) >= Event::now())
                sendOneWay(Op::AXAnswer,
                           {{"requestId", request.value("requestId", std::uint64_t{0})},
                            {"error", confirmation ? confirmation(request) : WindowWire::AXResult::Success}});
            return;
        }
        if (handler)
            handler(request);
        return;
    }
    case Op::Notice: {
        auto handler = impl_->notice;
        auto applications = impl_->applications;
        lock.unlock();
        nlohmann::json body = decodeValuePayload(payload);
        std::string name = body.at("name").get<std::string>();
        // Stored before the handlers run, so ownAppIsActive() called from one already reflects the
        // change. A notice without an app object means no application is in front.
        if (name == "frontApp")
            frontApp_.store(body.contains("app") && body["app"].is_object()
                                ? std::make_shared<const AppRecord>(AppRecord::fromJson(body["app"]))
                                : nullptr);
        if (name == "applicationChanged" && applications && body.contains("app") && body["app"].is_object())
            applications(name, AppRecord::fromJson(body["app"]));
        if (handler)
            handler(name, body);
        return;
    }
    default:
        return;
    }
}

// Sends one request and blocks until its reply, an error or the deadline. Safe to call from
// several threads at once, as each call waits on its own id.
nlohmann::json ClientConnection::request(Op op, const nlohmann::json &args) {
    // The reader thread delivers replies, so a handler waiting for one would wait forever.
    if (std::this_thread::get_id() == impl_->readerId.load())
        throw ClientError(ClientError::Kind::Refused, "synchronous request from a notification handler");
    reconnectIfGone();
    if (!connected_)
        throw ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server");
    const std::uint32_t id = impl_->replies.newId();
    std::string frame = encodeValueFrame(op, id, args);
    // Done before the id is registered, so a refused frame leaves no pending entry behind.
    checkSize(frame, op);
    // Registered before sending, because the reader may receive the reply before sendFrame has
    // even returned here.
    const auto reply = impl_->replies.expect(id);
    bool sent;
    {
        std::lock_guard lock(impl_->writeMutex);
        sent = Socket::sendFrame(impl_->fd, frame, options_.deadline);
    }
    if (!sent) {
        // No reply will come for a frame that was not sent, so its entry is removed before the
        // error is thrown.
        impl_->replies.drop(id);
        throw ClientError(ClientError::Kind::Disconnected, "cannot send to the desktop server");
    }
    return impl_->replies.waitFor(id, reply, options_.deadline, opName(op));
}

// Reports connection, size and send failures through the completion, which then runs on the
// calling thread before this returns. Unlike request() it does not reconnect, so it can also be
// used from a handler on the reader thread.
void ClientConnection::requestAsync(Op op, const nlohmann::json &args, Completion completion,
                                    std::chrono::milliseconds deadline) {
    if (!connected_) {
        completion({}, ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server"));
        return;
    }
    const std::uint32_t id = impl_->replies.newId();
    std::string frame = encodeValueFrame(op, id, args);
    try {
        checkSize(frame, op);
    } catch (const ClientError &refused) {
        completion({}, refused);
        return;
    }
    // A deadline of zero or less means the connection's default: with a default of 5000 ms, 0
    // waits 5000 ms and 200 waits 200 ms.
    impl_->replies.expect(id, std::move(completion),
                          std::chrono::steady_clock::now() +
                              (deadline.count() > 0 ? deadline : options_.deadline));
    bool sent;
    {
        std::lock_guard lock(impl_->writeMutex);
        sent = Socket::sendFrame(impl_->fd, frame, options_.deadline);
    }
    if (!sent)
        if (const Completion unsent = impl_->replies.drop(id))
            unsent({}, ClientError(ClientError::Kind::Disconnected, "cannot send to the desktop server"));
}

void ClientConnection::requestConfirmOnly(Op op, const nlohmann::json &args) {
    // The empty completion discards failures as well as replies, so the caller learns of neither.
    requestAsync(op, args, [](nlohmann::json, std::optional<ClientError>) {});
}

// Sends an already encoded payload and registers nothing for a reply. On the reader thread it
// works while connected and throws Disconnected otherwise, as that thread cannot reconnect.
void ClientConnection::sendRaw(Op op, std::uint32_t id, const std::string &payload) {
    reconnectIfGone();
    if (!connected_)
        throw ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server");
    const std::string frame = encodeFrame(op, id, payload);
    checkSize(frame, op);
    std::lock_guard lock(impl_->writeMutex);
    if (!Socket::sendFrame(impl_->fd, frame, options_.deadline))
        throw ClientError(ClientError::Kind::Disconnected, "cannot send to the desktop server");
}

void ClientConnection::sendOneWay(Op op, const nlohmann::json &args) {
    Writer out;
    encodeValue(out, args);
    // Sent with id 0, since no reply is matched to it.
    sendRaw(op, 0, out.buffer());
}

// Defines a setter that swaps one handler under handlerMutex. The observing variant further down
// also asks the desktop for workspace notices, after the lock is released and only for a non-empty
// handler; clearing a handler does not end the observation.
#define SIMDESK_SETTER(method, member, type)                                                                 \
    void ClientConnection::method(type handler) {                                                            \
        std::lock_guard lock(impl_->handlerMutex);                                                           \
        impl_->member = std::move(handler);                                                                  \
    }
SIMDESK_SETTER(setDarwinHandler, darwin, std::function<void(const std::string &)>)
#define SIMDESK_OBSERVING_SETTER(method, member, type)                                                       \
    void ClientConnection::method(type handler) {                                                            \
        const bool observes = static_cast<bool>(handler);                                                    \
        {                                                                                                    \
            std::lock_guard lock(impl_->handlerMutex);                                                       \
            impl_->member = std::move(handler);                                                              \
        }                                                                                                    \
        if (observes)                                                                                        \
            observeWorkspace();                                                                              \
    }
SIMDESK_OBSERVING_SETTER(setWorkspaceHandler, workspace, std::function<void(const WorkspaceNotification &)>)
SIMDESK_SETTER(setDeliveryHandler, delivery, std::function<void(const DeliveredEvent &)>)
SIMDESK_SETTER(setMonitorHandler, monitor, std::function<void(const DeliveredEvent &)>)
SIMDESK_SETTER(setAppCommandHandler, appCommand, std::function<void(const AppCommand &)>)
SIMDESK_SETTER(setNoticeHandler, notice, std::function<void(const std::string &, const nlohmann::json &)>)
SIMDESK_OBSERVING_SETTER(setApplicationNewsHandler, applications,
                         std::function<void(const std::string &, const AppRecord &)>)
SIMDESK_SETTER(setConnectionLostHandler, lost, std::function<void()>)
SIMDESK_OBSERVING_SETTER(setWindowSystemHandler, windowSystem, std::function<void(Op, std::string_view)>)
SIMDESK_SETTER(setAXRequestHandler, axRequest, std::function<void(const nlohmann::json &)>)
SIMDESK_SETTER(setConfirmationHandler, confirmation, std::function<int(const nlohmann::json &)>)
#undef SIMDESK_SETTER
#undef SIMDESK_OBSERVING_SETTER

void ClientConnection::observeWorkspace() {
    // The exchange lets only the first caller send the request, however many observing handlers
    // are set. The flag stays true even if sending fails, and that is what makes the constructor's
    // restore step ask again after a reconnect.
    if (impl_->observesWorkspace.exchange(true))
        return;
    try {
        requestConfirmOnly(Op::ObserveWorkspace, nlohmann::json::object());
    } catch (const ClientError &) {
        // The desktop is away: the restore step asks again once it is back.
    }
}

bool ClientConnection::onReaderThread() const {
    return std::this_thread::get_id() == impl_->readerId.load();
}

bool ClientConnection::ownAppIsActive() const {
    // Takes its own reference to the record, so the reader can replace the front application
    // meanwhile without the pid being read from a freed object. No front application gives false.
    auto front = frontApp_.load();
    return front && front->pid == ownPid_;
}

} // namespace SimDesktop

#include "SimDesktop/Client/ClientConnection.h"

#include "SimDesktop/Client/ServerProcess.h"
#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

using namespace std::chrono_literals;

struct Pending {
    bool done = false;
    nlohmann::json result;
    std::optional<ClientError> error;
    ClientConnection::Completion completion; // async when set
    std::chrono::steady_clock::time_point deadline;
};

// A message too large for a frame is refused here, and the connection goes on.
void checkSize(const std::string &frame, Op op) {
    if (auto refused = oversizedFrame(op, frame.size()))
        throw ClientError(ClientError::Kind::Refused, *refused, ErrorCode::BadRequest);
}

ClientError errorFrom(const nlohmann::json &body) {
    std::string message = body.is_object() ? body.value("message", "request refused") : "request refused";
    int code = body.is_object() ? body.value("code", 0) : 0;
    return ClientError(ClientError::Kind::Refused, message, code);
}

std::atomic<bool> theProcessIsEnding{false};

} // namespace

void ClientConnection::processEnding() {
    theProcessIsEnding = true;
}

struct ClientConnection::Impl {
    std::mutex writeMutex;
    std::mutex pendingMutex;
    std::condition_variable pendingChanged;
    std::map<std::uint32_t, std::shared_ptr<Pending>> pending;
    std::atomic<std::uint32_t> nextId{1};
    int fd = -1;
    std::thread reader;
    std::thread timer; // expires async requests
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::thread::id> readerId;

    std::mutex handlerMutex;
    std::function<void(const std::string &)> darwin;
    std::function<void(const WorkspaceNotification &)> workspace;
    std::function<void(const DeliveredEvent &)> delivery;
    std::function<void(const DeliveredEvent &)> monitor;
    std::function<void(const AppCommand &)> appCommand;
    std::function<void(const std::string &, const nlohmann::json &)> notice;
    std::function<void(const std::string &, const AppRecord &)> applications;
    std::function<void()> lost;
    std::function<void(Op, std::string_view)> windowSystem;
    std::function<void(const nlohmann::json &)> axRequest;
    std::function<int(const nlohmann::json &)> confirmation;

    std::recursive_mutex reconnectMutex; // a restore step may find the server gone again
    std::chrono::steady_clock::time_point lastReconnect;
    std::vector<std::function<void()>> restoreSteps;
};

ClientConnection::ClientConnection(Options options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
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
    connect();
    impl_->timer = std::thread([this] {
        std::unique_lock lock(impl_->pendingMutex);
        while (!impl_->stopping) {
            // Asleep until the nearest deadline of an asynchronous request: an idle client (a tap's
            // process, a program at rest) never wakes for nothing.
            std::optional<std::chrono::steady_clock::time_point> next;
            for (const auto &[id, p] : impl_->pending)
                if (p->completion && (!next || p->deadline < *next))
                    next = p->deadline;
            if (next)
                impl_->pendingChanged.wait_until(lock, *next);
            else
                impl_->pendingChanged.wait(lock);
            auto now = std::chrono::steady_clock::now();
            std::vector<std::shared_ptr<Pending>> expired;
            for (auto it = impl_->pending.begin(); it != impl_->pending.end();) {
                if (it->second->completion && it->second->deadline <= now) {
                    expired.push_back(it->second);
                    it = impl_->pending.erase(it);
                } else
                    ++it;
            }
            lock.unlock();
            for (auto &p : expired)
                p->completion(
                    {}, ClientError(ClientError::Kind::Timeout, "the desktop server did not answer in time"));
            lock.lock();
        }
    });
}

ClientConnection::~ClientConnection() {
    stop();
    if (impl_->fd >= 0)
        ::close(impl_->fd);
    failAllPending("the client was closed");
}

void ClientConnection::stop() {
    {
        // Under the lock, so the timer thread cannot miss it between its check and its wait.
        std::lock_guard lock(impl_->pendingMutex);
        impl_->stopping = true;
    }
    impl_->pendingChanged.notify_all();
    if (impl_->fd >= 0)
        ::shutdown(impl_->fd, SHUT_RDWR);
    if (impl_->reader.joinable())
        impl_->reader.join();
    if (impl_->timer.joinable())
        impl_->timer.join();
}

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
    long n = 0;
    if (Socket::sendFrame(fd, encodeValueFrame(Op::Hello, 1, hello), options_.deadline))
        n = Socket::receiveFrame(fd, buffer, options_.deadline);
    nlohmann::json reply;
    try {
        if (n <= 0)
            throw ClientError(ClientError::Kind::Unreachable,
                              "the desktop server did not answer the handshake");
        Frame f = decodeFrame(buffer.view(static_cast<std::size_t>(n)));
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
        throw;
    } catch (const std::exception &e) {
        ::close(fd);
        throw ClientError(ClientError::Kind::Protocol, std::string("bad handshake reply: ") + e.what());
    }
    impl_->fd = fd;
    connected_ = true;
    std::uint64_t generation = ++impl_->generation;
    impl_->reader = std::thread([this, fd, generation] { readerLoop(fd, generation); });
}

void ClientConnection::reconnect() {
    if (impl_->fd >= 0) {
        ::shutdown(impl_->fd, SHUT_RDWR);
        if (impl_->reader.joinable())
            impl_->reader.join();
        ::close(impl_->fd);
        impl_->fd = -1;
    }
    connected_ = false;
    failAllPending("reconnecting");
    connect();
    for (const auto &step : impl_->restoreSteps)
        step();
}

void ClientConnection::reconnectIfGone() {
    if (connected_ || !options_.reconnectOnUse)
        return;
    // The reader thread cannot wait for itself to end; it is winding down, so a later call tries.
    if (std::this_thread::get_id() == impl_->readerId.load())
        throw ClientError(ClientError::Kind::Disconnected, "the desktop server is gone");
    std::lock_guard lock(impl_->reconnectMutex);
    if (connected_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - impl_->lastReconnect < 500ms)
        throw ClientError(ClientError::Kind::Disconnected, "the desktop server is gone");
    impl_->lastReconnect = now;
    reconnect();
}

void ClientConnection::addRestoreStep(std::function<void()> step) {
    impl_->restoreSteps.push_back(std::move(step));
}

void ClientConnection::failAllPending(const std::string &why) {
    std::map<std::uint32_t, std::shared_ptr<Pending>> failed;
    {
        std::lock_guard lock(impl_->pendingMutex);
        failed.swap(impl_->pending);
        for (auto &[id, p] : failed) {
            p->done = true;
            p->error = ClientError(ClientError::Kind::Disconnected, why);
        }
    }
    impl_->pendingChanged.notify_all();
    for (auto &[id, p] : failed)
        if (p->completion)
            p->completion({}, p->error);
}

void ClientConnection::readerLoop(int fd, std::uint64_t generation) {
    impl_->readerId = std::this_thread::get_id();
    Socket::Buffer buffer;
    for (;;) {
        long n = Socket::receiveFrame(fd, buffer, std::chrono::milliseconds{-1});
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
            complete(f.id, [&](nlohmann::json &result, std::optional<ClientError> &error) {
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
            dispatchOneWay(f.op, f.payload);
        } catch (const std::exception &) {
            // A malformed notification is dropped; the connection stays.
        }
    }
    if (impl_->generation != generation)
        return;
    connected_ = false;
    failAllPending("the desktop server closed the connection");
    std::function<void()> lost;
    {
        std::lock_guard lock(impl_->handlerMutex);
        lost = impl_->lost;
    }
    if (lost && !impl_->stopping && !theProcessIsEnding)
        lost();
}

void ClientConnection::complete(
    std::uint32_t id,
    const std::function<void(nlohmann::json &result, std::optional<ClientError> &error)> &fill) {
    std::shared_ptr<Pending> p;
    {
        std::lock_guard lock(impl_->pendingMutex);
        auto it = impl_->pending.find(id);
        if (it == impl_->pending.end())
            return; // its caller gave up
        p = it->second;
        impl_->pending.erase(it);
        fill(p->result, p->error);
        p->done = true;
    }
    if (p->completion)
        p->completion(std::move(p->result), p->error);
    else
        impl_->pendingChanged.notify_all();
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
    if (op == Op::Reply || op == Op::Error)
        complete(header.id, [&](nlohmann::json &, std::optional<ClientError> &error) {
            error = ClientError(ClientError::Kind::Protocol, "the desktop's answer of " +
                                                                 std::to_string(header.size) +
                                                                 " bytes is over the frame limit");
        });
}

void ClientConnection::dispatchOneWay(Op op, std::string_view payload) {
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

nlohmann::json ClientConnection::request(Op op, const nlohmann::json &args) {
    // The reader thread delivers replies, so a handler waiting for one would wait forever.
    if (std::this_thread::get_id() == impl_->readerId.load())
        throw ClientError(ClientError::Kind::Refused, "synchronous request from a notification handler");
    reconnectIfGone();
    if (!connected_)
        throw ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server");
    auto p = std::make_shared<Pending>();
    std::uint32_t id = impl_->nextId++;
    if (id == 0)
        id = impl_->nextId++;
    std::string frame = encodeValueFrame(op, id, args);
    checkSize(frame, op);
    {
        std::lock_guard lock(impl_->pendingMutex);
        impl_->pending[id] = p;
    }
    bool sent;
    {
        std::lock_guard lock(impl_->writeMutex);
        sent = Socket::sendFrame(impl_->fd, frame, options_.deadline);
    }
    std::unique_lock lock(impl_->pendingMutex);
    if (!sent) {
        impl_->pending.erase(id);
        throw ClientError(ClientError::Kind::Disconnected, "cannot send to the desktop server");
    }
    if (!impl_->pendingChanged.wait_for(lock, options_.deadline, [&] { return p->done; })) {
        impl_->pending.erase(id);
        throw ClientError(ClientError::Kind::Timeout,
                          std::string("the desktop server did not answer ") + opName(op) + " in time");
    }
    if (p->error)
        throw *p->error;
    return std::move(p->result);
}

void ClientConnection::requestAsync(Op op, const nlohmann::json &args, Completion completion,
                                    std::chrono::milliseconds deadline) {
    if (!connected_) {
        completion({}, ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server"));
        return;
    }
    std::uint32_t id = impl_->nextId++;
    std::string frame = encodeValueFrame(op, id, args);
    try {
        checkSize(frame, op);
    } catch (const ClientError &refused) {
        completion({}, refused);
        return;
    }
    auto p = std::make_shared<Pending>();
    p->completion = std::move(completion);
    p->deadline = std::chrono::steady_clock::now() + (deadline.count() > 0 ? deadline : options_.deadline);
    {
        std::lock_guard lock(impl_->pendingMutex);
        impl_->pending[id] = p;
    }
    impl_->pendingChanged.notify_all(); // the timer thread learns the new deadline
    bool sent;
    {
        std::lock_guard lock(impl_->writeMutex);
        sent = Socket::sendFrame(impl_->fd, frame, options_.deadline);
    }
    if (!sent) {
        bool mine;
        {
            std::lock_guard lock(impl_->pendingMutex);
            mine = impl_->pending.erase(id) > 0;
        }
        if (mine)
            p->completion({},
                          ClientError(ClientError::Kind::Disconnected, "cannot send to the desktop server"));
    }
}

void ClientConnection::requestConfirmOnly(Op op, const nlohmann::json &args) {
    requestAsync(op, args, [](nlohmann::json, std::optional<ClientError>) {});
}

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
    sendRaw(op, 0, out.buffer());
}

#define SIMDESK_SETTER(method, member, type)                                                                 \
    void ClientConnection::method(type handler) {                                                            \
        std::lock_guard lock(impl_->handlerMutex);                                                           \
        impl_->member = std::move(handler);                                                                  \
    }
SIMDESK_SETTER(setDarwinHandler, darwin, std::function<void(const std::string &)>)
SIMDESK_SETTER(setWorkspaceHandler, workspace, std::function<void(const WorkspaceNotification &)>)
SIMDESK_SETTER(setDeliveryHandler, delivery, std::function<void(const DeliveredEvent &)>)
SIMDESK_SETTER(setMonitorHandler, monitor, std::function<void(const DeliveredEvent &)>)
SIMDESK_SETTER(setAppCommandHandler, appCommand, std::function<void(const AppCommand &)>)
SIMDESK_SETTER(setNoticeHandler, notice, std::function<void(const std::string &, const nlohmann::json &)>)
SIMDESK_SETTER(setApplicationNewsHandler, applications,
               std::function<void(const std::string &, const AppRecord &)>)
SIMDESK_SETTER(setConnectionLostHandler, lost, std::function<void()>)
SIMDESK_SETTER(setWindowSystemHandler, windowSystem, std::function<void(Op, std::string_view)>)
SIMDESK_SETTER(setAXRequestHandler, axRequest, std::function<void(const nlohmann::json &)>)
SIMDESK_SETTER(setConfirmationHandler, confirmation, std::function<int(const nlohmann::json &)>)
#undef SIMDESK_SETTER

bool ClientConnection::onReaderThread() const {
    return std::this_thread::get_id() == impl_->readerId.load();
}

bool ClientConnection::ownAppIsActive() const {
    auto front = frontApp_.load();
    return front && front->pid == ownPid_;
}

} // namespace SimDesktop

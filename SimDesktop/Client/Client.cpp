/*
 * Speaks the desktop server's framed protocol over one socket and offers each operation as a
 * method. A request is entered in `pending` under a new number and then written; the reader thread
 * matches the reply by that number and either wakes the waiting caller or runs the completion.
 * Frames that are not replies go to the registered handlers, also on the reader thread. A timer
 * thread expires asynchronous requests, while synchronous ones time their own wait. `connect` does
 * the handshake before the reader starts, and `reconnect` repeats it, then restores the observed
 * names and the registration.
 */
#include "SimDesktop/Client/Client.h"

#include "SimDesktop/Client/ServerProcess.h"
#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

using namespace std::chrono_literals;

// For requests whose answer only confirms.
void confirmOnly(nlohmann::json, std::optional<ClientError>) {}

// One request on its way. Whoever takes it out of `pending` owns its outcome, which is why a
// completion is not called twice. With `completion` set, the timer watches `deadline`; without it,
// the caller sleeps on `pendingChanged` until `done`, and `deadline` is not used.
struct Pending {
    bool done = false;
    nlohmann::json result;
    std::optional<ClientError> error;
    Client::Completion completion; // async when set
    std::chrono::steady_clock::time_point deadline;
};

// Builds the error for a request the server refused. A body that is not an object still gives a
// usable error, with a general message and code 0.
ClientError errorFrom(const nlohmann::json &body) {
    std::string message = body.is_object() ? body.value("message", "request refused") : "request refused";
    int code = body.is_object() ? body.value("code", 0) : 0;
    return ClientError(ClientError::Kind::Refused, message, code);
}

} // namespace

// The threads' shared state, split among mutexes: `writeMutex` keeps frames whole on the socket,
// `pendingMutex` guards the request map and its outcomes, `handlerMutex` the callbacks and
// `observedMutex` the observed names. Completions and handlers are called with none of them held,
// so they may start further asynchronous requests or change handlers.
struct Client::Impl {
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
    // Compared in `request`, to refuse a synchronous call made on the thread that has to deliver
    // its reply.
    std::atomic<std::thread::id> readerId;

    std::mutex handlerMutex;
    std::function<void(const std::string &)> darwin;
    std::function<void(const WorkspaceNotification &)> workspace;
    std::function<void(const DeliveredEvent &)> delivery;
    std::function<void(const DeliveredEvent &)> monitor;
    std::function<void(const AppCommand &)> appCommand;
    std::function<void(const std::string &, const nlohmann::json &)> notice;
    std::function<void()> lost;
    std::function<void(Op, std::string_view)> windowSystem;
    std::function<void(const nlohmann::json &)> axRequest;
    std::function<int(const nlohmann::json &)> confirmation;

    std::mutex observedMutex;
    // A multiset, because several parts of a process may observe the same name; the server is told
    // to stop when the last of them leaves.
    std::multiset<std::string> observed;
    // The arguments of the last accepted registration, sent again by `reconnect`.
    std::optional<nlohmann::json> registration;
};

Client::Client(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    socketPath_ = options_.socketPath;
    // The socket is chosen in this order: the path in the options, a non-empty SIMDESK_SOCKET, a
    // default session started here if `autoStart` allows it. Without any of these the constructor
    // throws.
    if (socketPath_.empty()) {
        if (const char *env = std::getenv("SIMDESK_SOCKET"); env && *env)
            socketPath_ = env;
        else if (options_.autoStart)
            socketPath_ = ServerProcess::startDefaultSession();
        else
            throw ClientError(ClientError::Kind::Unreachable,
                              "no desktop session (SIMDESK_SOCKET is not set)");
    }
    // Connecting comes before the timer thread starts. If it throws, no thread is running yet, and
    // destroying a joinable `std::thread` would end the process.
    connect();
    impl_->timer = std::thread([this] {
        std::unique_lock lock(impl_->pendingMutex);
        while (!impl_->stopping) {
            // Asleep until the nearest deadline of an asynchronous request: an idle client (a tap's
            // process, a program at rest) never wakes for nothing.
            std::optional<std::chrono::steady_clock::time_point> next;
            // Synchronous requests are passed over, since their callers time themselves. With
            // asynchronous deadlines 2 and 15 seconds away the thread sleeps 2 seconds, expires
            // the first, and the next round picks the other.
            for (const auto &[id, p] : impl_->pending)
                if (p->completion && (!next || p->deadline < *next))
                    next = p->deadline;
            if (next)
                impl_->pendingChanged.wait_until(lock, *next);
            else
                impl_->pendingChanged.wait(lock);
            // A wake-up may also mean a new request, a reply or a stop, so the clock decides what
            // has expired. Entries leave the map under the lock, after which a late reply finds
            // nothing to complete.
            auto now = std::chrono::steady_clock::now();
            std::vector<std::shared_ptr<Pending>> expired;
            for (auto it = impl_->pending.begin(); it != impl_->pending.end();) {
                if (it->second->completion && it->second->deadline <= now) {
                    expired.push_back(it->second);
                    it = impl_->pending.erase(it);
                } else
                    ++it;
            }
            // Completions run unlocked because they may call `requestAsync`, which takes this same
            // mutex.
            lock.unlock();
            for (auto &p : expired)
                p->completion(
                    {}, ClientError(ClientError::Kind::Timeout, "the desktop server did not answer in time"));
            lock.lock();
        }
    });
}

// Both threads are joined before the descriptor is closed, so neither can use a number the system
// has given to another file. Requests still left then fail on the destroying thread. Since the
// threads are joined, the client must not be destroyed from one of its own handlers or
// completions.
Client::~Client() {
    stop();
    if (impl_->fd >= 0)
        ::close(impl_->fd);
    failAllPending("the client was closed");
}

void Client::stop() {
    {
        // Under the lock, so the timer thread cannot miss it between its check and its wait.
        std::lock_guard lock(impl_->pendingMutex);
        impl_->stopping = true;
    }
    impl_->pendingChanged.notify_all();
    // Shutdown wakes the reader from its blocking receive while the descriptor stays reserved; the
    // close is left to the destructor.
    if (impl_->fd >= 0)
        ::shutdown(impl_->fd, SHUT_RDWR);
    if (impl_->reader.joinable())
        impl_->reader.join();
    if (impl_->timer.joinable())
        impl_->timer.join();
}

// Opens the socket and exchanges the greeting on the calling thread. No reader runs yet, so the
// reply is read directly and not through `pending`. The client's state becomes connected after the
// whole reply was understood; on failure the new descriptor is closed and the error thrown.
void Client::connect() {
    int fd = Socket::connectTo(socketPath_);
    if (fd < 0)
        throw ClientError(ClientError::Kind::Unreachable,
                          "cannot reach the desktop server at " + socketPath_);
    nlohmann::json hello = {
        {"version", ProtocolVersion}, {"role", roleName(options_.role)}, {WindowWire::ConfirmsAX, true}};
    if (!options_.bundleId.empty())
        hello["bundleId"] = options_.bundleId;
    Socket::Buffer buffer;
    // Stays 0 when the greeting could not be sent, so a failed send and a missing answer take the
    // same path below.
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
        // The handshake also carries the front application, so `ownAppIsActive` can answer before
        // any notice arrives. Without one the cache is cleared, which drops what an earlier
        // connection had left there.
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
    // The descriptor and the connected flag are set before the reader starts, because a handler it
    // calls may send at once.
    impl_->fd = fd;
    connected_ = true;
    std::uint64_t generation = ++impl_->generation;
    impl_->reader = std::thread([this, fd, generation] { readerLoop(fd, generation); });
}

// Replaces the connection and restores what the server knew of this client. It joins the reader,
// so it must run on another thread: a connection-lost handler, which is called by the reader, has
// to hand the work over. An error from the handshake or from a restoring request reaches the
// caller.
void Client::reconnect() {
    if (impl_->fd >= 0) {
        ::shutdown(impl_->fd, SHUT_RDWR);
        if (impl_->reader.joinable())
            impl_->reader.join();
        ::close(impl_->fd);
        impl_->fd = -1;
    }
    connected_ = false;
    // Requests sent over the old socket cannot be answered on the new one, so they fail here and
    // are not sent again.
    failAllPending("reconnecting");
    connect();
    std::vector<std::string> names;
    {
        std::lock_guard lock(impl_->observedMutex);
        // One request per name is enough: names observed as a, a, b are asked for as a, b. The
        // copy also lets the lock go before the round trips.
        std::set<std::string> unique(impl_->observed.begin(), impl_->observed.end());
        names.assign(unique.begin(), unique.end());
    }
    for (const auto &name : names)
        request(Op::ObserveDarwin, {{"name", name}});
    if (impl_->registration)
        request(Op::RegisterApp, *impl_->registration);
}

// Ends the outstanding requests with a Disconnected error. Synchronous callers are woken to throw
// it, and completions are called on the current thread.
void Client::failAllPending(const std::string &why) {
    std::map<std::uint32_t, std::shared_ptr<Pending>> failed;
    {
        std::lock_guard lock(impl_->pendingMutex);
        // The swap empties the map in one step under the lock, so neither the timer nor the reader
        // can finish the same requests again.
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

// Reads frames until the socket ends, with no time limit. Replies are matched to requests and the
// rest is dispatched, all on this one thread and in the order received. A handler that takes long
// therefore delays the replies and notices behind it.
void Client::readerLoop(int fd, std::uint64_t generation) {
    impl_->readerId = std::this_thread::get_id();
    Socket::Buffer buffer;
    for (;;) {
        long n = Socket::receiveFrame(fd, buffer, std::chrono::milliseconds{-1});
        if (n <= 0)
            break;
        Frame f;
        try {
            f = decodeFrame(buffer.view(static_cast<std::size_t>(n)));
        } catch (const ProtocolError &) {
            // A frame that cannot be decoded is skipped. If it was a reply, its request ends by
            // its deadline.
            continue;
        }
        if (f.op == Op::Reply || f.op == Op::Error) {
            std::shared_ptr<Pending> p;
            {
                std::lock_guard lock(impl_->pendingMutex);
                auto it = impl_->pending.find(f.id);
                if (it == impl_->pending.end())
                    continue; // its caller gave up
                p = it->second;
                impl_->pending.erase(it);
                // An unreadable body fails the request it belongs to with a protocol error and
                // leaves the others waiting.
                try {
                    nlohmann::json body = decodeValuePayload(f.payload);
                    if (f.op == Op::Reply)
                        p->result = std::move(body);
                    else
                        p->error = errorFrom(body);
                } catch (const ProtocolError &e) {
                    p->error = ClientError(ClientError::Kind::Protocol, e.what());
                }
                p->done = true;
            }
            // The entry has left the map, so a completion runs here with the lock released.
            // Otherwise `notify_all` wakes the synchronous callers, and each checks its own
            // `done`.
            if (p->completion)
                p->completion(std::move(p->result), p->error);
            else
                impl_->pendingChanged.notify_all();
            continue;
        }
        try {
            dispatchOneWay(f.op, f.payload);
        } catch (const std::exception &) {
            // A malformed notification is dropped; the connection stays.
        }
    }
    // A reader whose number is no longer the current one leaves without marking the client
    // disconnected or failing requests, since those would belong to a newer connection.
    if (impl_->generation != generation)
        return;
    connected_ = false;
    failAllPending("the desktop server closed the connection");
    std::function<void()> lost;
    {
        std::lock_guard lock(impl_->handlerMutex);
        lost = impl_->lost;
    }
    // Called after the pending requests were failed, and left out when `stop` caused the end.
    if (lost && !impl_->stopping)
        lost();
}

// Passes a message first to the handler for its kind and then, undecoded, to the window system
// handler, which sees each op including those handled before. If the first throws, the second does
// not get that message. The payload is a view that lasts until the next frame is read, so a
// handler that keeps it must copy it.
void Client::dispatchOneWay(Op op, std::string_view payload) {
    dispatchTyped(op, payload);
    std::function<void(Op, std::string_view)> windowSystem;
    {
        std::lock_guard lock(impl_->handlerMutex);
        windowSystem = impl_->windowSystem;
    }
    if (windowSystem)
        windowSystem(op, payload);
}

// Decodes a message by its op and calls the matching handler. Each case copies the handler under
// the lock and unlocks before calling it, so a handler may replace itself or others without a
// deadlock.
void Client::dispatchTyped(Op op, std::string_view payload) {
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
        lock.unlock();
        nlohmann::json body = decodeValuePayload(payload);
        WorkspaceNotification n;
        n.name = body.at("name").get<std::string>();
        if (body.contains("app") && body["app"].is_object())
            n.app = AppRecord::fromJson(body["app"]);
        // The front cache is updated before the handler runs, so `ownAppIsActive` called inside it
        // already agrees with the notification. A notice without "front" leaves the cache alone;
        // one whose "front" is not an object clears it.
        if (body.contains("front"))
            frontApp_.store(body["front"].is_object()
                                ? std::make_shared<const AppRecord>(AppRecord::fromJson(body["front"]))
                                : nullptr);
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
        lock.unlock();
        nlohmann::json body = decodeValuePayload(payload);
        std::string name = body.at("name").get<std::string>();
        // Unlike a workspace notification, this notice always sets the cache: a missing or
        // non-object "app" means that no application is in front.
        if (name == "frontApp")
            frontApp_.store(body.contains("app") && body["app"].is_object()
                                ? std::make_shared<const AppRecord>(AppRecord::fromJson(body["app"]))
                                : nullptr);
        if (handler)
            handler(name, body);
        return;
    }
    default:
        return;
    }
}

// Sends one request and blocks until its reply, its failure or `options_.deadline`. The result is
// returned, and a refusal, a timeout or a lost connection is thrown as `ClientError`.
nlohmann::json Client::request(Op op, const nlohmann::json &args) {
    // The reader thread delivers replies, so a handler waiting for one would wait forever.
    if (std::this_thread::get_id() == impl_->readerId.load())
        throw ClientError(ClientError::Kind::Refused, "synchronous request from a notification handler");
    if (!connected_)
        throw ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server");
    auto p = std::make_shared<Pending>();
    std::uint32_t id = impl_->nextId++;
    // After 4294967295 the counter wraps to 0, the number one-way frames carry, so the next one is
    // taken.
    if (id == 0)
        id = impl_->nextId++;
    {
        // Entered before the frame is written, since the reply may arrive before this thread gets
        // any further.
        std::lock_guard lock(impl_->pendingMutex);
        impl_->pending[id] = p;
    }
    std::string frame = encodeValueFrame(op, id, args);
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
    // The predicate covers a reply that came before the wait began as well as wake-ups meant for
    // other requests. On a timeout the entry is removed, and the reader drops a late reply.
    if (!impl_->pendingChanged.wait_for(lock, options_.deadline, [&] { return p->done; })) {
        impl_->pending.erase(id);
        throw ClientError(ClientError::Kind::Timeout,
                          std::string("the desktop server did not answer ") + opName(op) + " in time");
    }
    if (p->error)
        throw *p->error;
    return std::move(p->result);
}

// Sends a request without waiting for its answer, so handlers on the reader thread may use it. The
// completion runs on the reader thread for a reply, on the timer thread for a timeout, and on the
// calling thread when the client is not connected or the send fails. It must therefore not count
// on a particular thread, nor on running after this call has returned.
void Client::requestAsync(Op op, const nlohmann::json &args, Completion completion,
                          std::chrono::milliseconds deadline) {
    if (!connected_) {
        completion({}, ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server"));
        return;
    }
    auto p = std::make_shared<Pending>();
    p->completion = std::move(completion);
    // A deadline of zero or less means the client's usual one; `launch`, for example, passes 15000
    // ms.
    p->deadline = std::chrono::steady_clock::now() + (deadline.count() > 0 ? deadline : options_.deadline);
    std::uint32_t id = impl_->nextId++;
    {
        std::lock_guard lock(impl_->pendingMutex);
        impl_->pending[id] = p;
    }
    impl_->pendingChanged.notify_all(); // the timer thread learns the new deadline
    bool sent;
    {
        std::lock_guard lock(impl_->writeMutex);
        sent = Socket::sendFrame(impl_->fd, encodeValueFrame(op, id, args), options_.deadline);
    }
    if (!sent) {
        // The timer or a lost connection may have finished the request during the send. The thread
        // that erases the entry is the one that calls the completion.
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

// Writes one frame without registering a request, so failure to send is the one failure a caller
// hears of. The lock covers the whole frame, because bytes of two threads mixed on the stream
// would spoil both frames.
void Client::sendRaw(Op op, std::uint32_t id, const std::string &payload) {
    if (!connected_)
        throw ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server");
    std::lock_guard lock(impl_->writeMutex);
    if (!Socket::sendFrame(impl_->fd, encodeFrame(op, id, payload), options_.deadline))
        throw ClientError(ClientError::Kind::Disconnected, "cannot send to the desktop server");
}

// Sends under number 0, which marks a message that no reply is matched to.
void Client::sendOneWay(Op op, const nlohmann::json &args) {
    Writer out;
    encodeValue(out, args);
    sendRaw(op, 0, out.buffer());
}

// Each setter swaps one handler under the lock. Dispatching works on copies, so a call already
// under way may still finish with the old handler after the setter has returned; what a handler
// refers to must last that long.
#define SIMDESK_SETTER(method, member, type)                                                                 \
    void Client::method(type handler) {                                                                      \
        std::lock_guard lock(impl_->handlerMutex);                                                           \
        impl_->member = std::move(handler);                                                                  \
    }
SIMDESK_SETTER(setDarwinHandler, darwin, std::function<void(const std::string &)>)
SIMDESK_SETTER(setWorkspaceHandler, workspace, std::function<void(const WorkspaceNotification &)>)
SIMDESK_SETTER(setDeliveryHandler, delivery, std::function<void(const DeliveredEvent &)>)
SIMDESK_SETTER(setMonitorHandler, monitor, std::function<void(const DeliveredEvent &)>)
SIMDESK_SETTER(setAppCommandHandler, appCommand, std::function<void(const AppCommand &)>)
SIMDESK_SETTER(setNoticeHandler, notice, std::function<void(const std::string &, const nlohmann::json &)>)
SIMDESK_SETTER(setConnectionLostHandler, lost, std::function<void()>)
SIMDESK_SETTER(setWindowSystemHandler, windowSystem, std::function<void(Op, std::string_view)>)
SIMDESK_SETTER(setAXRequestHandler, axRequest, std::function<void(const nlohmann::json &)>)
SIMDESK_SETTER(setConfirmationHandler, confirmation, std::function<int(const nlohmann::json &)>)
#undef SIMDESK_SETTER

bool Client::ownAppIsActive() const {
    // Compares the cached front record with the pid from the handshake and asks the server
    // nothing. No front application gives false.
    auto front = frontApp_.load();
    return front && front->pid == ownPid_;
}

// ---- applications ----

namespace {
// Maps an answer without a pid to "none", so a missing application is an ordinary result and not
// an error.
std::optional<AppRecord> optionalApp(const nlohmann::json &j) {
    if (!j.is_object() || !j.contains("pid"))
        return std::nullopt;
    return AppRecord::fromJson(j);
}
bool accepted(const nlohmann::json &j) {
    return j.value("accepted", false);
}
} // namespace

AppRecord Client::registerApp(const std::string &bundleId, const std::string &name,
                              std::optional<ActivationPolicy> policy) {
    nlohmann::json args = {{"bundleId", bundleId}};
    if (!name.empty())
        args["name"] = name;
    if (policy)
        args["activationPolicy"] = static_cast<int>(*policy);
    // A refusal throws before the next line, so `reconnect` repeats accepted registrations only.
    // An empty name and an unset policy are left out of the request instead of being sent as
    // blanks.
    AppRecord record = AppRecord::fromJson(request(Op::RegisterApp, args));
    impl_->registration = args;
    return record;
}

std::vector<AppRecord> Client::apps(const std::string &bundleId) {
    nlohmann::json args = nlohmann::json::object();
    if (!bundleId.empty())
        args["bundleId"] = bundleId;
    std::vector<AppRecord> out;
    for (const auto &a : request(Op::Apps, args))
        out.push_back(AppRecord::fromJson(a));
    return out;
}

std::optional<AppRecord> Client::frontApp() {
    return optionalApp(request(Op::FrontApp));
}
std::optional<AppRecord> Client::app(std::int32_t pid) {
    return optionalApp(request(Op::AppInfo, {{"pid", pid}}));
}
bool Client::activate(std::int32_t pid, bool ignoringOtherApps) {
    return accepted(request(Op::Activate, {{"pid", pid}, {"ignoringOtherApps", ignoringOtherApps}}));
}
bool Client::hide(std::int32_t pid) {
    return accepted(request(Op::Hide, {{"pid", pid}}));
}
bool Client::unhide(std::int32_t pid) {
    return accepted(request(Op::Unhide, {{"pid", pid}}));
}
bool Client::terminate(std::int32_t pid) {
    return accepted(request(Op::Terminate, {{"pid", pid}}));
}
bool Client::forceTerminate(std::int32_t pid) {
    return accepted(request(Op::ForceTerminate, {{"pid", pid}}));
}
bool Client::setActivationPolicy(ActivationPolicy policy) {
    bool ok = accepted(request(Op::SetActivationPolicy, {{"policy", static_cast<int>(policy)}}));
    // Without this a reconnect would register with the earlier policy and undo the change.
    if (ok && impl_->registration)
        (*impl_->registration)["activationPolicy"] = static_cast<int>(policy);
    return ok;
}
void Client::finishedLaunching() {
    sendOneWay(Op::FinishedLaunching, nlohmann::json::object());
}

// Asks for a launch and reports through `completion`, with 15 seconds allowed in place of the
// usual deadline. A reply that names no application gives two empty values, which is a valid
// outcome.
void Client::launch(const std::string &bundlePath, const LaunchOptions &options,
                    LaunchCompletion completion) {
    nlohmann::json args = {{"bundlePath", bundlePath},
                           {"activates", options.activates},
                           {"createsNewInstance", options.createsNewInstance},
                           {"addsToRecentItems", options.addsToRecentItems},
                           {"arguments", options.arguments},
                           {"environment", options.environment}};
    requestAsync(
        Op::Launch, args,
        [completion = std::move(completion)](nlohmann::json result, std::optional<ClientError> error) {
            if (error)
                completion(std::nullopt, error);
            else
                completion(optionalApp(result), std::nullopt);
        },
        std::chrono::milliseconds{15000});
}

// Turns the asynchronous launch into a blocking call. It must not run on the reader thread, which
// has to deliver the reply it waits for.
std::optional<AppRecord> Client::launchAndWait(const std::string &bundlePath, const LaunchOptions &options) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<AppRecord> app;
    std::optional<ClientError> error;
    launch(bundlePath, options, [&](std::optional<AppRecord> a, std::optional<ClientError> e) {
        // Notifying under the lock keeps `m`, `cv` and the results alive: the caller cannot pass
        // its wait and return until this callback lets go.
        std::lock_guard lock(m);
        app = std::move(a);
        error = std::move(e);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    if (error)
        throw *error;
    return app;
}

bool Client::openURL(const std::string &url) {
    return request(Op::OpenURL, {{"url", url}}).value("opened", false);
}
// Shares the op with `openURL`; the "reveal" flag tells the server that the value is to be shown
// rather than opened.
bool Client::reveal(const std::string &path) {
    return request(Op::OpenURL, {{"url", path}, {"reveal", true}}).value("opened", false);
}
std::optional<std::string> Client::lookupBundle(const std::string &bundleId) {
    nlohmann::json r = request(Op::LookupBundle, {{"bundleId", bundleId}});
    if (!r.is_object() || !r.contains("path"))
        return std::nullopt;
    return r["path"].get<std::string>();
}

Client::FileIconRecord Client::iconForFile(const std::string &path) {
    nlohmann::json r = request(Op::IconForFile, {{"path", path}});
    // A missing field reads as null and so fails the same test as a field of the wrong type.
    if (!r.is_object() || !r.value("kind", nlohmann::json()).is_string() ||
        !r.value("path", nlohmann::json()).is_string())
        throw ClientError(ClientError::Kind::Protocol, "malformed icon answer");
    return {r["kind"].get<std::string>(), r["path"].get<std::string>()};
}

void Client::setDockTileImage(const std::string &png) {
    // Null stands for "no image of its own", which is different from a binary value of length
    // zero.
    nlohmann::json image = png.empty()
                               ? nlohmann::json(nullptr)
                               : nlohmann::json::binary(std::vector<std::uint8_t>(png.begin(), png.end()));
    requestAsync(Op::DockTileImage, {{"image", std::move(image)}}, confirmOnly);
}

// ---- windows ----

std::uint32_t Client::createWindow(const Rect &cgFrame, std::int32_t level, bool clickThrough,
                                   const std::string &title) {
    // The number the server assigns is what the later window calls refer to. A reply without it
    // throws the JSON library's exception and not `ClientError`.
    return request(Op::CreateWindow, {{"frame", cgFrame.toJson()},
                                      {"level", level},
                                      {"clickThrough", clickThrough},
                                      {"title", title}})
        .at("windowId")
        .get<std::uint32_t>();
}
void Client::updateWindow(std::uint32_t windowId, const nlohmann::json &changes) {
    // Works on a copy and sets the number last, so a "windowId" inside `changes` cannot redirect
    // the update to another window.
    nlohmann::json args = changes;
    args["windowId"] = windowId;
    request(Op::UpdateWindow, args);
}
void Client::closeWindow(std::uint32_t windowId) {
    request(Op::CloseWindow, {{"windowId", windowId}});
}
std::vector<WindowRecord> Client::windows(std::optional<std::int32_t> pid) {
    // Without a pid the key is left out, and the request is not limited to one process.
    nlohmann::json args = nlohmann::json::object();
    if (pid)
        args["pid"] = *pid;
    std::vector<WindowRecord> out;
    for (const auto &w : request(Op::Windows, args))
        out.push_back(WindowRecord::fromJson(w));
    return out;
}

// ---- events ----

void Client::post(PostTarget target, const Event &event, std::int32_t pid) {
    // Events go out in their own binary form and unanswered, so posting costs no round trip. An
    // exception means the event could not be sent; a refusal by the server is not reported here.
    PostedEvent m{target, pid, event};
    sendRaw(Op::PostEvent, 0, m.encode());
}

std::vector<TapRecord> Client::tapList() {
    std::vector<TapRecord> out;
    for (const auto &t : request(Op::TapList))
        out.push_back(TapRecord::fromJson(t));
    return out;
}

std::uint64_t Client::sourceFlagsState(SourceState state) {
    return request(Op::SourceFlagsState, {{"state", static_cast<int>(state)}})
        .at("flags")
        .get<std::uint64_t>();
}

Point Client::pointerLocation() {
    nlohmann::json r = request(Op::PointerLocation);
    return {r.at("x").get<double>(), r.at("y").get<double>()};
}

void Client::setTapEnabled(std::uint32_t tapId, bool enabled) {
    request(Op::EnableTap, {{"tapId", tapId}, {"enabled", enabled}});
}

// Returns whether the tap is enabled and, through the optional `valid`, whether the server still
// knows it as valid. A field missing from the reply counts as false.
bool Client::tapEnabled(std::uint32_t tapId, bool *valid) {
    nlohmann::json r = request(Op::TapState, {{"tapId", tapId}});
    if (valid)
        *valid = r.value("valid", false);
    return r.value("enabled", false);
}

void Client::invalidateTap(std::uint32_t tapId) {
    request(Op::InvalidateTap, {{"tapId", tapId}});
}

std::uint32_t Client::addGlobalMonitor(std::uint64_t mask) {
    return request(Op::AddMonitor, {{"mask", mask}}).at("monitorId").get<std::uint32_t>();
}
void Client::removeGlobalMonitor(std::uint32_t monitorId) {
    request(Op::RemoveMonitor, {{"monitorId", monitorId}});
}

// ---- notifications ----

void Client::observeDarwin(const std::string &name) {
    // Recorded after the server accepted it, so a refused name is not asked for again by
    // `reconnect`. A repeated name is sent again and counted once more.
    request(Op::ObserveDarwin, {{"name", name}});
    std::lock_guard lock(impl_->observedMutex);
    impl_->observed.insert(name);
}

// Undoes one `observeDarwin`. With a name observed twice, the first call lowers the count to 1 and
// returns, and the second sends the request. A name that is not observed is ignored.
void Client::unobserveDarwin(const std::string &name) {
    {
        std::lock_guard lock(impl_->observedMutex);
        auto it = impl_->observed.find(name);
        if (it == impl_->observed.end())
            return;
        // Erasing by iterator removes one entry; erasing by name would remove every observer of
        // it.
        impl_->observed.erase(it);
        if (impl_->observed.count(name) > 0)
            return;
    }
    request(Op::UnobserveDarwin, {{"name", name}});
}

void Client::postDarwin(const std::string &name) {
    request(Op::PostDarwin, {{"name", name}});
}
nlohmann::json Client::sessionDictionary() {
    return request(Op::SessionDictionary);
}

// ---- displays ----

std::vector<Display> Client::displays() {
    std::vector<Display> out;
    for (const auto &d : request(Op::Displays))
        out.push_back(Display::fromJson(d));
    return out;
}

// ---- preferences ----

std::optional<PlistValue> Client::readPreference(const std::string &domain, const std::string &key) {
    nlohmann::json r = request(Op::PrefRead, {{"domain", domain}, {"key", key}});
    // An absent "value" means the key is not set, which callers can tell apart from a stored
    // value.
    if (!r.contains("value"))
        return std::nullopt;
    return PlistValue::fromJson(r["value"]);
}

// Leaves out the key to ask for the whole domain. A domain without a value reads as an empty
// dictionary, so callers need no separate case for it.
PlistValue Client::readDomain(const std::string &domain) {
    nlohmann::json r = request(Op::PrefRead, {{"domain", domain}});
    return r.contains("value") ? PlistValue::fromJson(r["value"]) : PlistValue(PlistValue::Dictionary{});
}

void Client::writePreference(const std::string &domain, const std::string &key,
                             const std::optional<PlistValue> &value) {
    nlohmann::json args = {{"domain", domain}, {"key", key}};
    // An empty optional sends no "value" field at all, which keeps it distinct from writing some
    // value.
    if (value)
        args["value"] = value->toJson();
    request(Op::PrefWrite, args);
}

void Client::synchronizePreferences(const std::string &domain) {
    request(Op::PrefSynchronize, {{"domain", domain}});
}

// ---- system services ----

bool Client::isTrusted(bool prompt) {
    return request(Op::TrustCheck, {{"prompt", prompt}}).value("trusted", false);
}
void Client::setSecureInput(bool enabled) {
    request(Op::SecureInput, {{"enabled", enabled}});
}
bool Client::secureInputEnabled() {
    return request(Op::SecureInputState).value("enabled", false);
}

OSVersion Client::osVersion() {
    nlohmann::json r = request(Op::OSVersion);
    return {r.at("major").get<int>(), r.at("minor").get<int>(), r.at("patch").get<int>()};
}

SystemSettings Client::settings() {
    return SystemSettings::fromJson(request(Op::Settings));
}

// Translates one key press or release by the server's layout. The dead key state is passed in by
// the caller and nothing is remembered here between calls.
TranslateResult Client::translate(std::uint32_t keyCode, bool down, std::uint32_t modifiers,
                                  std::uint32_t keyboardType, std::uint32_t deadKeyState) {
    nlohmann::json r = request(Op::LayoutTranslate, {{"code", keyCode},
                                                     {"down", down},
                                                     {"modifiers", modifiers},
                                                     {"keyboardType", keyboardType},
                                                     {"deadKeyState", deadKeyState}});
    return TranslateResult::fromJson(r);
}

nlohmann::json Client::currentLayout() {
    return request(Op::Layout);
}

std::uint64_t Client::beginActivity(std::uint64_t options, const std::string &reason) {
    return request(Op::ActivityBegin, {{"options", options}, {"reason", reason}})
        .at("token")
        .get<std::uint64_t>();
}
void Client::endActivity(std::uint64_t token) {
    // Returns without waiting, and the outcome is discarded, so ending an activity does not throw
    // for a refusal or a timeout.
    requestAsync(Op::ActivityEnd, {{"token", token}}, confirmOnly);
}

void Client::log(const std::string &subsystem, const std::string &category, const std::string &level,
                 const std::string &message) noexcept {
    // Logging must not disturb its caller: a lost connection or text that cannot be encoded is
    // swallowed, and the message is dropped. The method is `noexcept`, so an exception that
    // escaped would end the process.
    try {
        sendOneWay(
            Op::Log,
            {{"subsystem", subsystem}, {"category", category}, {"level", level}, {"message", message}});
    } catch (...) {
    }
}

nlohmann::json Client::status() {
    return request(Op::Status);
}
nlohmann::json Client::control(const std::vector<std::string> &argv) {
    return request(Op::Control, {{"argv", argv}});
}

void Client::controlAsync(const std::vector<std::string> &argv, Completion completion) {
    requestAsync(Op::Control, {{"argv", argv}}, std::move(completion));
}

// Sends an accessibility call for an element of another process. The call's own timeout travels to
// the server in seconds, while `deadline` limits the wait on this side, so it should be the longer
// of the two for the server's answer to arrive first.
void Client::axCall(const AXCallRequest &call, Completion completion, std::chrono::milliseconds deadline) {
    nlohmann::json args = {
        {"pid", call.pid}, {"window", call.window}, {"call", call.call}, {"timeout", call.timeoutSeconds}};
    // Node 0 stands for the application or window itself and is expressed by leaving the field
    // out.
    if (call.node)
        args["node"] = call.node;
    // The call decides which field carries its subject: a list of names for copyMany, name and
    // value pairs for setMany, and one name for the rest.
    if (call.call == "copyMany")
        args["names"] = call.names;
    else if (call.call == "setMany")
        args["writes"] = call.writes;
    else
        args["name"] = call.name;
    if (call.value)
        args["value"] = *call.value;
    requestAsync(Op::AXCall, args, std::move(completion), deadline);
}

nlohmann::json Client::createStatusItem(double length) {
    return request(Op::StatusItem, {{"action", "create"}, {"length", length}});
}

void Client::updateStatusItem(std::uint32_t itemId, const nlohmann::json &changes) {
    // As in `updateWindow`, the method's own fields are written over the copy last, so `changes`
    // cannot alter the action or the item.
    nlohmann::json args = changes;
    args["action"] = "update";
    args["itemId"] = itemId;
    requestAsync(Op::StatusItem, args, confirmOnly);
}

void Client::removeStatusItem(std::uint32_t itemId) {
    requestAsync(Op::StatusItem, {{"action", "remove"}, {"itemId", itemId}}, confirmOnly);
}

void Client::setMainMenuTitles(const std::vector<std::string> &titles) {
    requestAsync(Op::MainMenu, {{"titles", titles}}, confirmOnly);
}

nlohmann::json Client::onScreenWindowList(bool excludeDesktopElements) {
    return request(Op::WindowListQuery, {{"excludeDesktopElements", excludeDesktopElements}});
}

// Uses the same op as the full list; the key in the arguments ("window" here, "sheetOf" below)
// selects a single entry.
nlohmann::json Client::windowListEntry(std::uint32_t number) {
    return request(Op::WindowListQuery, {{"window", number}});
}

nlohmann::json Client::attachedSheetEntry(std::uint32_t number) {
    return request(Op::WindowListQuery, {{"sheetOf", number}});
}

std::string Client::loginItem(const std::string &action) {
    const nlohmann::json answer = request(Op::LoginItem, {{"action", action}});
    // An answer without a status becomes an empty string, not an error.
    return answer.is_object() ? answer.value("status", std::string()) : std::string();
}

// Asynchronous with a deadline chosen by the caller, since a panel may stay open far longer than
// an ordinary request takes. Zero or less falls back to the usual deadline.
void Client::panel(const std::string &kind, const nlohmann::json &options, Completion completion,
                   std::chrono::milliseconds deadline) {
    requestAsync(Op::Panel, {{"kind", kind}, {"options", options}}, std::move(completion), deadline);
}

} // namespace SimDesktop

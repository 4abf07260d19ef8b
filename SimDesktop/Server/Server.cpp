#include "SimDesktop/Server/Server.h"

#include "SimDesktop/Server/Accessibility.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/AppRequests.h"
#include "SimDesktop/Server/FileUtil.h"
#include "SimDesktop/Server/RootLayout.h"
#include "SimDesktop/Server/RouterRequests.h"
#include "SimDesktop/Server/SessionRequests.h"
#include "SimDesktop/Server/StandIns.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace SimDesktop {

namespace {

constexpr std::uint64_t AppListenerToken = 1;
constexpr std::uint64_t ControlListenerToken = 2;
constexpr std::uint64_t SignalToken = 3;
constexpr std::uint64_t PidTokenBase = std::uint64_t{1} << 40;
constexpr std::size_t MaxBufferedOutput = 4u << 20;

std::string loginName() {
    if (passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    return "user";
}

Connection::Role roleFrom(const std::string &s) {
    if (s == "app")
        return Connection::Role::App;
    if (s == "tap")
        return Connection::Role::Tap;
    if (s == "tool")
        return Connection::Role::Tool;
    if (s == "control")
        return Connection::Role::Control;
    return Connection::Role::None;
}

} // namespace

Server::Server(Options options) : options_(std::move(options)) {
    router_ = std::make_unique<Router>(*this);
    apps_ = std::make_unique<Apps>(*this);
    windows_ = std::make_unique<Windows>(*this);
    loginItems_ = std::make_unique<LoginItems>(*this);
    statusItems_ = std::make_unique<StatusItems>(*this);
    dock_ = std::make_unique<Dock>(*this);
    drag_ = std::make_unique<Drag>(*this);
    control_ = std::make_unique<Control>(*this);
    requests_.add("router", RouterRequests::requests(*this));
    requests_.add("applications", AppRequests::requests(*this));
    requests_.add("session", SessionRequests::requests(*this));
}

Server::~Server() {
    for (auto &[token, c] : connections_)
        ::close(c->fd);
    for (auto &[fd, pid] : pidFds_)
        ::close(fd);
    for (int fd : {appListener_, controlListener_, signalFd_, epoll_, spareFd_})
        if (fd >= 0)
            ::close(fd);
    // Only what this server made goes: a server refused at start leaves the running one alone.
    for (const auto &path : bound_)
        ::unlink(path.c_str());
}

std::filesystem::path Server::home() const {
    return options_.root / "Users" / userName_;
}

std::string Server::socketPath() const {
    return (runtime_.path() / "app").string();
}

std::map<std::string, std::string> Server::sessionEnvironment() const {
    std::string language = config_.json()["language"];
    std::string lang = language == "zh-Hans" ? "zh_CN.UTF-8" : language == "en" ? "en_US.UTF-8" : "C.UTF-8";
    return {{"SIMDESK_SOCKET", socketPath()},
            {"SIMDESK_ROOT", options_.root.string()},
            {"HOME", home().string()},
            {"TMPDIR", (options_.root / "private" / "tmp" / userName_).string()},
            {"LANG", lang},
            {"XDG_RUNTIME_DIR", runtime_.programsFolder().string()},
            {"QT_QPA_PLATFORM", config_.json()["qtPlatform"].get<std::string>()}};
}

void Server::start() {
    try {
        config_ = SessionConfig::load(options_.root);
    } catch (const std::invalid_argument &e) {
        throw std::runtime_error(e.what());
    }
    userName_ = config_.json()["userName"].get<std::string>();
    if (userName_.empty())
        userName_ = loginName();
    if (userName_.find('/') != std::string::npos || userName_ == "." || userName_ == "..")
        throw std::runtime_error("session configuration: \"userName\" cannot name a folder");
    runtime_.claim(options_.root);
    RootLayout::materialise(options_.root, userName_, options_.standInBinary, options_.fixtureApplications);
    logger_.open(logFolder() / "session.log");
    preferences_ = std::make_unique<Preferences>(home() / "Library" / "Preferences");
    applyConfig();
    runtime_.prepare(options_.root, config_.json().value("runtimeDirectory", ""));

    ::signal(SIGPIPE, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    signalFd_ = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    appListener_ = listenOn(socketPath());
    controlListener_ = listenOn((runtime_.path() / "control").string());
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    auto add = [&](int fd, std::uint64_t token) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = token;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    };
    add(appListener_, AppListenerToken);
    add(controlListener_, ControlListenerToken);
    add(signalFd_, SignalToken);
    mirrorDockPreferences();
    logger_.server("session started at " + options_.root.string());
    apps_->standIns().startAll();
}

int Server::listenOn(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0)
        throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
    ::chmod(path.c_str(), 0600);
    bound_.push_back(path);
    return fd;
}

void Server::applyConfig() {
    const auto &c = config_.json();
    displays_.configure(c);
    layout_ = SessionKeyboardLayout(c["layout"].get<std::string>());
    logger_.setDebug(c["logLevel"] == "debug");
    router_->setDeliveryLog(c["deliveryLog"].get<bool>());
}

void Server::mirrorDockPreferences() {
    const auto &dock = config_.json()["dock"];
    try {
        auto current = preferences_->domain("com.apple.dock");
        auto set = [&](const std::string &key, const PlistValue &v) {
            auto it = current.find(key);
            if (it == current.end() || !(it->second == v))
                preferences_->write("com.apple.dock", key, v);
        };
        set("autohide", PlistValue(dock["autohide"].get<bool>()));
        set("orientation", PlistValue(dock["orientation"].get<std::string>()));
        set("tilesize", PlistValue(static_cast<std::int64_t>(dock["size"].get<double>())));
    } catch (const std::exception &e) {
        logger_.server(std::string("cannot write the Dock preferences: ") + e.what());
    }
}

void Server::writePreference(const std::string &domain, const std::string &key,
                             const std::optional<PlistValue> &value) {
    preferences_->write(domain, key, value);
    // The Dock's own domain drives the visible frames.
    if (domain == "com.apple.dock" && (key == "autohide" || key == "orientation")) {
        nlohmann::json dock = config_.json()["dock"];
        if (key == "autohide") {
            bool hide = false;
            if (value) {
                if (auto b = value->get<bool>())
                    hide = *b;
                else if (auto i = value->get<std::int64_t>())
                    hide = *i != 0;
                else if (auto d = value->get<double>())
                    hide = *d != 0;
            }
            dock["autohide"] = hide;
        } else {
            std::string o = value && value->get<std::string>() ? *value->get<std::string>() : "bottom";
            dock["orientation"] = (o == "left" || o == "right") ? o : "bottom";
        }
        if (dock != config_.json()["dock"]) {
            config_.set("dock", dock);
            applyConfig();
            broadcastNotice({{"name", "screensChanged"}});
        }
    }
    broadcastNotice({{"name", "preferencesChanged"}, {"domain", domain}, {"key", key}});
}

// ---- loop ----

Server::TimerId Server::after(std::chrono::milliseconds delay, std::function<void()> action) {
    TimerId id = nextTimer_++;
    auto when = Clock::now() + delay;
    timers_[id] = {when, std::move(action)};
    timerQueue_.emplace(when, id);
    return id;
}

void Server::cancel(TimerId id) {
    timers_.erase(id);
}

void Server::runTimers() {
    auto now = Clock::now();
    while (!timerQueue_.empty() && timerQueue_.begin()->first <= now) {
        TimerId id = timerQueue_.begin()->second;
        timerQueue_.erase(timerQueue_.begin());
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue;
        auto action = std::move(it->second.second);
        timers_.erase(it);
        action();
    }
    router_->tick(now);
}

int Server::nextTimeout() const {
    std::optional<Clock::time_point> next;
    for (const auto &[when, id] : timerQueue_) {
        if (timers_.count(id)) {
            next = when;
            break;
        }
    }
    if (auto d = router_->nextDeadline(); d && (!next || *d < *next))
        next = d;
    if (options_.defaultSession) {
        auto idle = Clock::now() + std::chrono::milliseconds(250);
        if (!next || idle < *next)
            next = idle;
    }
    if (!next)
        return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count() + 1;
    return ms < 0 ? 0 : static_cast<int>(ms);
}

int Server::run() {
    epoll_event events[64];
    while (!shuttingDown_) {
        int n = ::epoll_wait(epoll_, events, 64, nextTimeout());
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            std::uint64_t token = events[i].data.u64;
            if (token == AppListenerToken || token == ControlListenerToken) {
                accept(token == AppListenerToken ? appListener_ : controlListener_,
                       token == ControlListenerToken);
            } else if (token == SignalToken) {
                signalfd_siginfo info{};
                while (::read(signalFd_, &info, sizeof info) == sizeof info)
                    shuttingDown_ = true;
            } else if (token >= PidTokenBase) {
                onPidExit(static_cast<pid_t>(token - PidTokenBase));
            } else if (Connection *c = connection(token)) {
                if (events[i].events & EPOLLOUT)
                    flush(*c);
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                    readFrom(*c);
            }
        }
        runTimers();
        windows_->refreshKey();
        router_->grabs().refresh();
        statusItems_->refreshFrames();
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            if (it->second->closing)
                dropConnection(it->first);
            it = next;
        }
        if (options_.defaultSession)
            checkIdle();
    }
    logger_.server("shutting down");
    // Polite quit to every app, SIGKILL after 2 s.
    std::vector<pid_t> pids;
    for (const auto &a : apps_->all())
        pids.push_back(a.pid);
    apps_->standIns().stopAll();
    for (pid_t pid : pids)
        apps_->terminate(pid);
    for (auto &[token, c] : connections_)
        flush(*c);
    auto until = Clock::now() + std::chrono::seconds(2);
    auto childrenLeft = [&] {
        for (pid_t pid : children_)
            if (pidFdOf_.count(pid))
                return true;
        return false;
    };
    while (childrenLeft() && Clock::now() < until) {
        int n = ::epoll_wait(epoll_, events, 64, 20);
        for (int i = 0; i < n; ++i)
            if (events[i].data.u64 >= PidTokenBase) {
                pid_t pid = static_cast<pid_t>(events[i].data.u64 - PidTokenBase);
                if (children_.erase(pid))
                    ::waitpid(pid, nullptr, WNOHANG);
                auto it = pidFdOf_.find(pid);
                if (it != pidFdOf_.end()) {
                    ::close(it->second);
                    pidFds_.erase(it->second);
                    pidFdOf_.erase(it);
                }
            } else if (Connection *c = connection(events[i].data.u64)) {
                readFrom(*c);
            }
    }
    // Only the processes this server started are killed: a process that registered on its own
    // (a test, a program started by hand) got its polite quit and is left alone.
    for (pid_t pid : children_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return 0;
}

void Server::checkIdle() {
    if (apps_->userAppCount() > 0) {
        idleSince_ = Clock::now();
        return;
    }
    double limit = config_.json()["idleExitSeconds"].get<double>();
    if (Clock::now() - idleSince_ > std::chrono::duration<double>(limit))
        shuttingDown_ = true;
}

void Server::watchPid(pid_t pid, bool launchedByUs) {
    if (launchedByUs)
        children_.insert(pid);
    if (pidFdOf_.count(pid))
        return;
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return;
    pidFds_[fd] = pid;
    pidFdOf_[pid] = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = PidTokenBase + static_cast<std::uint64_t>(pid);
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
}

void Server::unwatchPid(pid_t pid) {
    if (children_.count(pid) || secureInput_.heldOnBehalfOf(pid))
        return; // our child stays watched until it is reaped, a hold until its holder ends
    auto it = pidFdOf_.find(pid);
    if (it == pidFdOf_.end())
        return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second, nullptr);
    ::close(it->second);
    pidFds_.erase(it->second);
    pidFdOf_.erase(it);
}

void Server::onPidExit(pid_t pid) {
    auto it = pidFdOf_.find(pid);
    if (it == pidFdOf_.end())
        return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second, nullptr);
    ::close(it->second);
    pidFds_.erase(it->second);
    pidFdOf_.erase(it);
    // Only our own children are reaped; never waitpid(-1).
    if (children_.erase(pid))
        ::waitpid(pid, nullptr, WNOHANG);
    secureInput_.processExited(pid);
    apps_->processExited(pid);
}

void Server::accept(int listener, bool control) {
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
                logger_.server("closed a new connection: out of file descriptors");
            }
            spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                continue;
        }
        if (fd < 0)
            return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            logger_.server("refused a connection from uid " + std::to_string(cred.uid) + " pid " +
                           std::to_string(cred.pid));
            refuse(fd);
            continue;
        }
        int size = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->token = nextToken_++;
        c->onControlSocket = control;
        c->pid = cred.pid;
        c->uid = cred.uid;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = c->token;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        connections_[c->token] = std::move(c);
    }
}

// Told before the close, so the peer reports a refusal rather than a silent server. The close
// waits a moment: closing over the peer's unread handshake would reset it before it reads this.
void Server::refuse(int fd) {
    const std::string refusal =
        encodeValueFrame(Op::Error, 0,
                         {{"code", ErrorCode::NotPermitted},
                          {"message", "the desktop server refused a connection from another user"}});
    (void)!::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    after(std::chrono::seconds(1), [fd] { ::close(fd); });
}

Connection *Server::connection(std::uint64_t token) {
    auto it = connections_.find(token);
    return it == connections_.end() || it->second->closing ? nullptr : it->second.get();
}

Connection *Server::appConnection(pid_t pid) {
    AppEntry *a = apps_->byPid(pid);
    return a ? connection(a->connection) : nullptr;
}

void Server::closeConnection(Connection &c, const std::string &why) {
    if (c.closing)
        return;
    if (!why.empty())
        logger_.server("closing connection of pid " + std::to_string(c.pid) + ": " + why);
    c.closing = true;
}

void Server::dropConnection(std::uint64_t token) {
    auto it = connections_.find(token);
    if (it == connections_.end())
        return;
    std::unique_ptr<Connection> c = std::move(it->second);
    connections_.erase(it);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
    ::close(c->fd);
    if (c->role == Connection::Role::Tap && c->tapId)
        router_->tapConnectionClosed(c->tapId);
    router_->removeMonitorsOf(c->token);
    secureInput_.connectionClosed(*c);
    if (c->servesTree || c->confirmsAX)
        windows_->accessibility().ownerGone(c->token);
    if (c->role == Connection::Role::App) {
        if (!appConnection(c->pid))
            activities_.endAllOf(c->pid);
        apps_->connectionClosed(*c);
        statusItems_->connectionClosed(*c);
    }
}

// One frame per call, so per turn of the loop: every other connection with a frame waiting is
// served before this one's next, however many it has queued (the level-triggered loop comes back
// for the rest). Decoding a frame has a bound of its own (Frame.cpp), so one turn is short.
void Server::readFrom(Connection &c) {
    static std::unique_ptr<char[]> buffer(new char[MaxFrameSize + 1]);
    while (!c.closing) {
        ssize_t n = ::recv(c.fd, buffer.get(), MaxFrameSize + 1, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            closeConnection(c, "");
            return;
        }
        if (static_cast<std::size_t>(n) > MaxFrameSize) {
            closeConnection(c, "oversized frame");
            return;
        }
        Frame f;
        try {
            f = decodeFrame(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
        } catch (const ProtocolError &e) {
            closeConnection(c, std::string("malformed frame: ") + e.what());
            return;
        }
        handle(c, f);
        return;
    }
}

void Server::send(Connection &c, const std::string &frame) {
    if (c.closing)
        return;
    if (c.output.empty()) {
        ssize_t n = ::send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(frame.size()))
            return;
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            closeConnection(c, "send failed");
            return;
        }
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.u64 = c.token;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
    }
    c.outputBytes += frame.size();
    c.output.push_back(frame);
    if (c.outputBytes > MaxBufferedOutput)
        closeConnection(c, "client does not read (output over 4 MiB)");
}

void Server::flush(Connection &c) {
    while (!c.output.empty()) {
        const std::string &frame = c.output.front();
        ssize_t n = ::send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n != static_cast<ssize_t>(frame.size())) {
            closeConnection(c, "send failed");
            return;
        }
        c.outputBytes -= frame.size();
        c.output.pop_front();
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = c.token;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
}

void Server::sendValue(Connection &c, Op op, std::uint32_t id, const nlohmann::json &value) {
    std::string frame = encodeValueFrame(op, id, value);
    if (frame.size() <= MaxFrameSize) {
        send(c, frame);
        return;
    }
    // The peer would drop a frame over the limit and take the connection for closed; a request
    // is told why it got nothing instead.
    logger_.server("a message of " + std::to_string(frame.size()) + " bytes to pid " + std::to_string(c.pid) +
                   " is over the frame limit");
    if (op == Op::Reply)
        fail(c, id, ErrorCode::Failed,
             "reply too large: " + std::to_string(frame.size()) + " bytes, a reply holds at most " +
                 std::to_string(MaxFrameSize) + "; ask for less (-n where the command takes it)");
}

void Server::fail(Connection &c, std::uint32_t id, int code, const std::string &message) {
    sendValue(c, Op::Error, id, {{"code", code}, {"message", message}});
}

void Server::broadcastWorkspace(const std::string &name, const AppEntry *app) {
    nlohmann::json body = {{"name", name}, {"front", apps_->frontRecord()}};
    if (app)
        body["app"] = apps_->record(*app);
    std::string frame = encodeValueFrame(Op::Workspace, 0, body);
    for (auto &[token, c] : connections_)
        if (c->role == Connection::Role::App && !c->closing)
            send(*c, frame);
}

void Server::broadcastNotice(const nlohmann::json &notice, bool appsOnly) {
    std::string frame = encodeValueFrame(Op::Notice, 0, notice);
    for (auto &[token, c] : connections_)
        if (!c->closing &&
            (c->role == Connection::Role::App ||
             (!appsOnly && (c->role == Connection::Role::Tool || c->role == Connection::Role::Control))))
            send(*c, frame);
}

void Server::postDarwin(const std::string &name) {
    std::string frame = encodeValueFrame(Op::Darwin, 0, {{"name", name}});
    for (auto &[token, c] : connections_)
        if (!c->closing && c->darwinNames.count(name))
            send(*c, frame);
}

// ---- messages ----

void Server::handle(Connection &c, const Frame &f) {
    if (c.role == Connection::Role::None) {
        handleHello(c, f);
        return;
    }
    try {
        switch (f.op) {
        case Op::PostEvent:
            if (c.role == Connection::Role::Tap) {
                closeConnection(c, "post on a tap connection");
                return;
            }
            if (c.trustGeneration != config_.generation()) {
                c.trusted = isTrusted(c.pid);
                c.trustGeneration = config_.generation();
            }
            router_->post(PostedEvent::decode(f.payload), c.pid, c.trusted);
            return;
        case Op::TapVerdict:
            if (c.role != Connection::Role::Tap) {
                closeConnection(c, "verdict outside a tap connection");
                return;
            }
            router_->verdict(c, f.id, TapVerdictMessage::decode(f.payload));
            return;
        default:
            break;
        }
        nlohmann::json args = decodeValuePayload(f.payload);
        if (!args.is_object())
            throw ProtocolError("arguments must be an object");
        handleValueRequest(c, f, args);
    } catch (const ProtocolError &e) {
        closeConnection(c, std::string("malformed message: ") + e.what());
    }
}

void Server::handleHello(Connection &c, const Frame &f) {
    nlohmann::json args;
    try {
        args = decodeValuePayload(f.payload);
    } catch (const ProtocolError &) {
    }
    if (f.op != Op::Hello || !args.is_object()) {
        fail(c, f.id, ErrorCode::BadRequest, "the first message must be a handshake");
        closeConnection(c, "no handshake");
        return;
    }
    if (!args.contains("version") || !args["version"].is_number_unsigned() ||
        args["version"] != ProtocolVersion) {
        fail(c, f.id, ErrorCode::BadVersion, "unsupported protocol version");
        closeConnection(c, "wrong protocol version");
        return;
    }
    Connection::Role role = roleFrom(args.value("role", std::string()));
    if (role == Connection::Role::None) {
        fail(c, f.id, ErrorCode::BadRequest, "unknown role");
        closeConnection(c, "unknown role");
        return;
    }
    if (role == Connection::Role::Control && !c.onControlSocket) {
        fail(c, f.id, ErrorCode::NotPermitted, "the control role needs the control socket");
        closeConnection(c, "control role on the app socket");
        return;
    }
    c.role = role;
    if (args.contains("bundleId") && args["bundleId"].is_string())
        c.claimedBundleId = args["bundleId"].get<std::string>();
    c.confirmsAX = args.contains(WindowWire::ConfirmsAX) && args[WindowWire::ConfirmsAX] == true;
    reply(c, f.id,
          {{"pid", c.pid},
           {"serverPid", ::getpid()},
           {"version", ProtocolVersion},
           {"front", apps_->frontRecord()}});
}

void Server::handleValueRequest(Connection &c, const Frame &f, const nlohmann::json &args) {
    try {
        if (const Request *request = requests_.find(f.op)) {
            if (!request->readOnly && logger_.debug())
                logger_.server("request " + requests_.areaOf(f.op) + " " + request->name + " from pid " +
                               std::to_string(c.pid));
            request->run(c, f.id, args);
            return;
        }
        if (drag_->handle(c, f.op, args) || windows_->handle(c, f.op, f.id, args) ||
            loginItems_->handle(c, f.op, f.id, args) || statusItems_->handle(c, f.op, f.id, args))
            return;
        fail(c, f.id, ErrorCode::UnknownOp, std::string("unknown request ") + std::to_string(int(f.op)));
    } catch (const nlohmann::json::exception &e) {
        fail(c, f.id, ErrorCode::BadRequest, std::string("bad arguments: ") + e.what());
    } catch (const std::domain_error &e) {
        fail(c, f.id, ErrorCode::NotPermitted, e.what());
    } catch (const std::out_of_range &e) {
        fail(c, f.id, ErrorCode::NotFound, e.what());
    } catch (const std::invalid_argument &e) {
        fail(c, f.id, ErrorCode::BadRequest, e.what());
    } catch (const std::exception &e) {
        fail(c, f.id, ErrorCode::Failed, e.what());
    }
}

// ---- services ----

std::string Server::executableOf(pid_t pid) const {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    std::string path = buf;
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string Server::bundleIdOf(pid_t pid) {
    if (AppEntry *a = apps_->byPid(pid))
        return a->bundleId;
    if (auto bundle = Bundle::enclosingBundle(executableOf(pid))) {
        try {
            return Bundle::open(*bundle, false).identifier;
        } catch (const std::invalid_argument &) {
        }
    }
    for (auto &[token, c] : connections_)
        if (c->pid == pid && !c->claimedBundleId.empty())
            return c->claimedBundleId;
    return {};
}

bool Server::trustMatches(const nlohmann::json &entry, pid_t pid, const std::string &bundleId,
                          const std::string &path) {
    bool any = false;
    if (entry.contains("bundleId")) {
        any = true;
        if (entry["bundleId"] != bundleId)
            return false;
    }
    if (entry.contains("path")) {
        any = true;
        if (entry["path"] != path)
            return false;
    }
    if (any && entry.contains("sha256") && config_.json()["trust"]["codeIdentity"].get<bool>())
        return entry["sha256"] == codeIdentity_.ofProcess(pid);
    return any;
}

bool Server::isTrusted(pid_t pid) {
    const auto &trust = config_.json()["trust"];
    std::string bundle = bundleIdOf(pid);
    std::string path = executableOf(pid);
    for (const auto &entry : trust["entries"])
        if (trustMatches(entry, pid, bundle, path))
            return entry.value("trusted", true);
    return trust["default"].get<bool>();
}

} // namespace SimDesktop

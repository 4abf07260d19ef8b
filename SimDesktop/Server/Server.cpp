#include "SimDesktop/Server/Server.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Server/FileUtil.h"
#include "SimDesktop/Server/Icons.h"
#include "SimDesktop/Server/RootLayout.h"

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
}

Server::~Server() {
    for (auto &[token, c] : connections_)
        ::close(c->fd);
    for (auto &[fd, pid] : pidFds_)
        ::close(fd);
    for (int fd : {appListener_, controlListener_, signalFd_, epoll_})
        if (fd >= 0)
            ::close(fd);
    if (!runtime_.empty()) {
        ::unlink((runtime_ / "app").c_str());
        ::unlink((runtime_ / "control").c_str());
    }
}

std::filesystem::path Server::home() const { return options_.root / "Users" / userName_; }

std::string Server::socketPath() const { return (runtime_ / "app").string(); }

std::map<std::string, std::string> Server::sessionEnvironment() const {
    std::string language = config_.json()["language"];
    std::string lang = language == "zh-Hans" ? "zh_CN.UTF-8" : language == "en" ? "en_US.UTF-8" : "C.UTF-8";
    return {{"SIMDESK_SOCKET", socketPath()},
            {"SIMDESK_ROOT", options_.root.string()},
            {"HOME", home().string()},
            {"TMPDIR", (options_.root / "private" / "tmp" / userName_).string()},
            {"LANG", lang},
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
    RootLayout::materialise(options_.root, userName_, options_.standInBinary);
    logger_.open(logFolder() / "session.log");
    preferences_ = std::make_unique<Preferences>(home() / "Library" / "Preferences");
    applyConfig();
    prepareRuntimeFolder();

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
    controlListener_ = listenOn((runtime_ / "control").string());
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
    apps_->startStandIns();
}

void Server::prepareRuntimeFolder() {
    std::filesystem::path wanted = options_.root / "private" / "var" / "run";
    if ((wanted / "control").string().size() > 107) {
        const char *xdg = std::getenv("XDG_RUNTIME_DIR");
        std::string base = (xdg && *xdg ? std::string(xdg) : std::string("/tmp")) + "/simdesk-XXXXXX";
        if (!::mkdtemp(base.data()))
            throw std::runtime_error("cannot create a runtime folder: " + std::string(std::strerror(errno)));
        wanted = base;
        SessionConfig::record(options_.root, "runtimeDirectory", wanted.string());
    } else {
        std::filesystem::create_directories(wanted.parent_path());
        if (::mkdir(wanted.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + wanted.string() + ": " + std::strerror(errno));
    }
    struct stat st{};
    if (::lstat(wanted.c_str(), &st) != 0)
        throw std::runtime_error("cannot inspect " + wanted.string());
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw std::runtime_error("refusing runtime folder " + wanted.string() + ": not a plain folder");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error("refusing runtime folder " + wanted.string() + ": owned by another user");
    if ((st.st_mode & 07777) != 0700)
        throw std::runtime_error("refusing runtime folder " + wanted.string() + ": its mode is not 0700");
    runtime_ = wanted;
}

int Server::listenOn(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.data(), path.size());
    // A socket left by a dead server is replaced; a live one means the session already runs.
    int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (::connect(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        ::close(probe);
        throw std::runtime_error("a desktop server already runs on " + path);
    }
    ::close(probe);
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0)
        throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
    ::chmod(path.c_str(), 0600);
    return fd;
}

void Server::applyConfig() {
    const auto &c = config_.json();
    displays_.configure(c);
    layout_ = KeyboardLayout(c["layout"].get<std::string>());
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

void Server::writePreference(const std::string &domain, const std::string &key, const std::optional<PlistValue> &value) {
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

void Server::cancel(TimerId id) { timers_.erase(id); }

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
                accept(token == AppListenerToken ? appListener_ : controlListener_, token == ControlListenerToken);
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
    apps_->stopStandIns();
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
    if (children_.count(pid) || secureInputOnBehalf_.count(pid))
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
    if (int held = secureInputOnBehalf_[pid]; held > 0) {
        if ((secureInput_[pid] -= held) <= 0)
            secureInput_.erase(pid);
    }
    secureInputOnBehalf_.erase(pid);
    apps_->processExited(pid);
}

void Server::accept(int listener, bool control) {
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            logger_.server("refused a connection from uid " + std::to_string(cred.uid) + " pid " +
                           std::to_string(cred.pid));
            ::close(fd);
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
    if (c->secureInputHolds > 0) {
        secureInput_[c->pid] -= c->secureInputHolds;
        if (secureInput_[c->pid] <= 0)
            secureInput_.erase(c->pid);
    }
    if (c->role == Connection::Role::App) {
        for (auto a = activities_.begin(); a != activities_.end();)
            a = a->second.pid == c->pid && !appConnection(c->pid) ? activities_.erase(a) : std::next(a);
        apps_->connectionClosed(*c);
        statusItems_->connectionClosed(*c);
    }
}

void Server::readFrom(Connection &c) {
    static std::unique_ptr<char[]> buffer(new char[MaxFrameSize + 1]);
    for (int budget = 64; budget > 0 && !c.closing; --budget) {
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
    send(c, encodeValueFrame(op, id, value));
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
        if (!c->closing && (c->role == Connection::Role::App ||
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
    if (!args.contains("version") || !args["version"].is_number_unsigned() || args["version"] != ProtocolVersion) {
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
    reply(c, f.id,
          {{"pid", c.pid}, {"serverPid", ::getpid()}, {"version", ProtocolVersion}, {"front", apps_->frontRecord()}});
}

void Server::handleValueRequest(Connection &c, const Frame &f, const nlohmann::json &args) {
    const std::uint32_t id = f.id;
    auto needApp = [&]() -> AppEntry & {
        AppEntry *a = apps_->byPid(c.pid);
        if (!a)
            throw std::domain_error("the process has not registered as an application");
        return *a;
    };
    try {
        switch (f.op) {
        case Op::Hello:
            fail(c, id, ErrorCode::BadRequest, "already greeted");
            return;
        case Op::CreateTap: {
            if (c.role != Connection::Role::Tap || c.tapId != 0)
                throw std::domain_error("taps are created on their own tap connection");
            if (!isTrusted(c.pid)) {
                fail(c, id, ErrorCode::NotTrusted, "the process is not trusted for Accessibility");
                return;
            }
            if (router_->consumeTapCreateFailure(c.pid, bundleIdOf(c.pid))) {
                fail(c, id, ErrorCode::Failed, "tap creation failed");
                return;
            }
            std::uint32_t point = args.at("point").get<std::uint32_t>();
            std::uint32_t placement = args.at("placement").get<std::uint32_t>();
            if (point > 2 || placement > 1)
                throw std::invalid_argument("bad tap point or placement");
            c.tapId = router_->createTap(c, static_cast<TapPoint>(point), static_cast<TapPlacement>(placement),
                                         args.at("options").get<std::uint32_t>(), args.at("mask").get<std::uint64_t>());
            reply(c, id, {{"tapId", c.tapId}});
            // Once the tap is in the list, every observer hears of it, the creator included.
            postDarwin("com.apple.coregraphics.eventTapAdded");
            return;
        }
        case Op::EnableTap:
        case Op::TapState:
        case Op::InvalidateTap: {
            auto *tap = router_->tap(args.at("tapId").get<std::uint32_t>());
            if (f.op == Op::TapState) {
                reply(c, id, {{"valid", tap != nullptr}, {"enabled", tap && tap->enabled}});
                return;
            }
            if (!tap)
                throw std::out_of_range("no such tap");
            if (tap->pid != c.pid && c.role != Connection::Role::Control)
                throw std::domain_error("the tap belongs to another process");
            if (f.op == Op::EnableTap)
                router_->setEnabled(tap->id, args.at("enabled").get<bool>());
            else
                router_->invalidate(tap->id, true);
            reply(c, id, nlohmann::json::object());
            return;
        }
        case Op::TapList:
            if (router_->consumeTapListFailure()) {
                fail(c, id, ErrorCode::Failed, "the tap list is unavailable");
                return;
            }
            reply(c, id, router_->list());
            return;
        case Op::SourceFlagsState: {
            int state = args.at("state").get<int>();
            std::uint64_t flags = state == 1 ? router_->hidFlags() : state == 0 ? router_->combinedFlags() : 0;
            reply(c, id, {{"flags", flags}});
            return;
        }
        case Op::PointerLocation:
            reply(c, id, {{"x", router_->pointer().x}, {"y", router_->pointer().y}});
            return;
        case Op::AddMonitor:
            reply(c, id, {{"monitorId", router_->addMonitor(c, args.at("mask").get<std::uint64_t>())}});
            return;
        case Op::RemoveMonitor:
            router_->removeMonitor(args.at("monitorId").get<std::uint32_t>(), c.pid);
            reply(c, id, nlohmann::json::object());
            return;

        case Op::RegisterApp: {
            if (c.role != Connection::Role::App)
                throw std::domain_error("only an app connection registers an application");
            AppEntry &a = apps_->registerApp(c, args);
            c.trustGeneration = ~std::uint64_t{0}; // its bundle identity may have changed
            reply(c, id, apps_->record(a));
            return;
        }
        case Op::Apps: {
            nlohmann::json out = nlohmann::json::array();
            std::string bundle = args.value("bundleId", "");
            for (const auto &a : apps_->all())
                if (bundle.empty() || a.bundleId == bundle)
                    out.push_back(apps_->record(a));
            reply(c, id, out);
            return;
        }
        case Op::FrontApp:
            reply(c, id, apps_->frontRecord());
            return;
        case Op::AppInfo:
            reply(c, id, apps_->recordOf(args.at("pid").get<pid_t>()));
            return;
        case Op::Activate:
            reply(c, id, {{"accepted", apps_->requestActivation(args.at("pid").get<pid_t>(),
                                                                args.value("ignoringOtherApps", false))}});
            return;
        case Op::Hide:
            reply(c, id, {{"accepted", apps_->hide(args.at("pid").get<pid_t>())}});
            return;
        case Op::Unhide:
            reply(c, id, {{"accepted", apps_->unhide(args.at("pid").get<pid_t>())}});
            return;
        case Op::Terminate:
            reply(c, id, {{"accepted", apps_->terminate(args.at("pid").get<pid_t>())}});
            return;
        case Op::ForceTerminate:
            reply(c, id, {{"accepted", apps_->forceTerminate(args.at("pid").get<pid_t>())}});
            return;
        case Op::SetActivationPolicy:
            needApp();
            reply(c, id, {{"accepted", apps_->setPolicy(c.pid, args.at("policy").get<int>())}});
            return;
        case Op::Launch:
            apps_->launch(c, id, args);
            return;
        case Op::OpenURL:
            reply(c, id, {{"opened", apps_->open(args.at("url").get<std::string>(), args.value("reveal", false), c.pid)}});
            return;
        case Op::LookupBundle: {
            auto path = apps_->lookupBundle(args.at("bundleId").get<std::string>());
            reply(c, id, path ? nlohmann::json{{"path", path->string()}} : nlohmann::json(nullptr));
            return;
        }
        case Op::FinishedLaunching:
            apps_->finishedLaunching(c.pid);
            return;
        case Op::IconForFile:
            reply(c, id, Icons(options_.root).forFile(args.at("path").get<std::string>()));
            return;

        case Op::CreateWindow:
            needApp();
            reply(c, id, {{"windowId", apps_->createWindow(c.pid, args)}});
            return;
        case Op::UpdateWindow:
            apps_->updateWindow(c.role == Connection::Role::Control ? 0 : c.pid, args);
            if (WindowEntry *w = apps_->window(args.at("windowId").get<std::uint32_t>()))
                router_->grabs().request(*w, args);
            reply(c, id, nlohmann::json::object());
            return;
        case Op::CloseWindow:
            apps_->closeWindow(c.role == Connection::Role::Control ? 0 : c.pid, args.at("windowId").get<std::uint32_t>());
            reply(c, id, nlohmann::json::object());
            return;
        case Op::Windows:
            reply(c, id,
                  apps_->windowList(args.contains("pid") ? std::optional<pid_t>(args["pid"].get<pid_t>()) : std::nullopt));
            return;

        case Op::ObserveDarwin:
            c.darwinNames.insert(args.at("name").get<std::string>());
            reply(c, id, nlohmann::json::object());
            return;
        case Op::UnobserveDarwin:
            c.darwinNames.erase(args.at("name").get<std::string>());
            reply(c, id, nlohmann::json::object());
            return;
        case Op::PostDarwin:
            postDarwin(args.at("name").get<std::string>());
            reply(c, id, nlohmann::json::object());
            return;
        case Op::SessionDictionary:
            reply(c, id, sessionDictionary_);
            return;
        case Op::Displays:
            reply(c, id, displays_.list());
            return;

        case Op::PrefRead: {
            std::string domain = args.at("domain").get<std::string>();
            if (args.contains("key")) {
                auto v = preferences_->read(domain, args["key"].get<std::string>());
                reply(c, id, v ? nlohmann::json{{"value", v->toJson()}} : nlohmann::json::object());
            } else {
                reply(c, id, {{"value", PlistValue(preferences_->domain(domain)).toJson()}});
            }
            return;
        }
        case Op::PrefWrite: {
            std::optional<PlistValue> value;
            if (args.contains("value"))
                value = PlistValue::fromJson(args["value"]);
            writePreference(args.at("domain").get<std::string>(), args.at("key").get<std::string>(), value);
            reply(c, id, nlohmann::json::object());
            return;
        }
        case Op::PrefSynchronize:
            preferences_->synchronize(args.at("domain").get<std::string>());
            reply(c, id, nlohmann::json::object());
            return;

        case Op::TrustCheck: {
            bool trusted = isTrusted(c.pid);
            if (args.value("prompt", false) && !trusted) {
                trustPrompts_.push_back({{"pid", c.pid}, {"time", Event::now()}, {"bundleId", bundleIdOf(c.pid)}});
                logger_.server("Accessibility prompt shown for pid " + std::to_string(c.pid));
            }
            reply(c, id, {{"trusted", trusted}});
            return;
        }
        case Op::SecureInput: {
            bool on = args.at("enabled").get<bool>();
            if (on) {
                ++c.secureInputHolds;
                ++secureInput_[c.pid];
            } else if (c.secureInputHolds > 0) {
                --c.secureInputHolds;
                if (--secureInput_[c.pid] <= 0)
                    secureInput_.erase(c.pid);
            }
            reply(c, id, nlohmann::json::object());
            return;
        }
        case Op::SecureInputState:
            reply(c, id, {{"enabled", secureInputActive()}});
            return;
        case Op::OSVersion: {
            int major = 0, minor = 0, patch = 0;
            std::sscanf(config_.json()["osVersion"].get<std::string>().c_str(), "%d.%d.%d", &major, &minor, &patch);
            reply(c, id, {{"major", major}, {"minor", minor}, {"patch", patch}});
            return;
        }
        case Op::Settings: {
            const auto &cfg = config_.json();
            reply(c, id,
                  {{"doubleClickInterval", cfg["doubleClickInterval"]},
                   {"reduceMotion", cfg["reduceMotion"]},
                   {"appearance", cfg["appearance"]},
                   {"preferredLanguages", cfg["AppleLanguages"]},
                   {"voiceOver", cfg["voiceOver"]}});
            return;
        }
        case Op::LayoutTranslate: {
            auto r = layout_.translate(args.at("code").get<std::uint32_t>(), args.value("down", true),
                                       args.value("modifiers", 0u), args.value("deadKeyState", 0u));
            std::vector<std::uint16_t> units(r.characters.begin(), r.characters.end());
            reply(c, id, {{"status", r.status}, {"characters", units}, {"deadKeyState", r.deadKeyState}});
            return;
        }
        case Op::Layout:
            reply(c, id, {{"id", layout_.id()}, {"name", layout_.name()}, {"asciiCapable", layout_.id() != "none"}});
            return;
        case Op::ActivityBegin: {
            std::uint64_t token = nextActivity_++;
            activities_[token] = {c.pid, args.at("options").get<std::uint64_t>(), args.at("reason").get<std::string>()};
            reply(c, id, {{"token", token}});
            return;
        }
        case Op::ActivityEnd: {
            auto it = activities_.find(args.at("token").get<std::uint64_t>());
            if (it != activities_.end() && it->second.pid == c.pid)
                activities_.erase(it);
            reply(c, id, nlohmann::json::object());
            return;
        }
        case Op::Log:
            logger_.write(c.pid, args.value("subsystem", ""), args.value("category", ""), args.value("level", "default"),
                          args.value("message", ""));
            return;
        case Op::Status:
            reply(c, id, status());
            return;
        case Op::Control: {
            std::vector<std::string> argv = args.at("argv").get<std::vector<std::string>>();
            if (auto result = control_->run(c, id, argv))
                reply(c, id, *result);
            return;
        }
        default:
            if (drag_->handle(c, f.op, args))
                return;
            if (windows_->handle(c, f.op, id, args) || loginItems_->handle(c, f.op, id, args) ||
                statusItems_->handle(c, f.op, id, args))
                return;
            fail(c, id, ErrorCode::UnknownOp, std::string("unknown request ") + std::to_string(int(f.op)));
            return;
        }
    } catch (const nlohmann::json::exception &e) {
        fail(c, id, ErrorCode::BadRequest, std::string("bad arguments: ") + e.what());
    } catch (const std::domain_error &e) {
        fail(c, id, ErrorCode::NotPermitted, e.what());
    } catch (const std::out_of_range &e) {
        fail(c, id, ErrorCode::NotFound, e.what());
    } catch (const std::invalid_argument &e) {
        fail(c, id, ErrorCode::BadRequest, e.what());
    } catch (const std::exception &e) {
        fail(c, id, ErrorCode::Failed, e.what());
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
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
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

bool Server::trustMatches(const nlohmann::json &entry, pid_t pid, const std::string &bundleId, const std::string &path) {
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

bool Server::secureInputActive() const { return !secureInput_.empty(); }

void Server::holdSecureInputFor(pid_t pid, bool on) {
    if (on) {
        if (::kill(pid, 0) != 0)
            throw std::out_of_range("no process " + std::to_string(pid));
        ++secureInput_[pid];
        ++secureInputOnBehalf_[pid];
        watchPid(pid, false);
    } else if (secureInputOnBehalf_[pid] > 0) {
        --secureInputOnBehalf_[pid];
        if (--secureInput_[pid] <= 0)
            secureInput_.erase(pid);
    }
}

nlohmann::json Server::secureInputHolders() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[pid, n] : secureInput_)
        out[std::to_string(pid)] = n;
    return out;
}

nlohmann::json Server::activities() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &[token, a] : activities_)
        out.push_back({{"token", token}, {"pid", a.pid}, {"options", a.options}, {"reason", a.reason}});
    return out;
}

nlohmann::json Server::status() {
    nlohmann::json apps = nlohmann::json::array();
    for (const auto &a : apps_->all())
        apps.push_back(apps_->record(a));
    return {{"root", options_.root.string()},
            {"socket", socketPath()},
            {"controlSocket", (runtime_ / "control").string()},
            {"serverPid", ::getpid()},
            {"user", userName_},
            {"home", home().string()},
            {"layout",
             {{"applications", (options_.root / "Applications").string()},
              {"systemApplications", (options_.root / "System" / "Applications").string()},
              {"finder", RootLayout::finderBundle(options_.root).string()},
              {"tmp", (options_.root / "private" / "tmp" / userName_).string()},
              {"logs", logFolder().string()}}},
            {"apps", apps},
            {"front", apps_->frontRecord()},
            {"taps", router_->count()},
            {"queued", router_->queued()},
            {"dropped", router_->dropped()},
            {"secureInput", secureInputActive()},
            {"standIns", apps_->standInStatus()},
            {"connections", connections_.size()}};
}

} // namespace SimDesktop

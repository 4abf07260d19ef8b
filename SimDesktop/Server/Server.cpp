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
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace SimDesktop {

namespace {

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
    connections_.onFrame([this](Connection &c, const Frame &f) { handle(c, f); });
    connections_.onClosed([this](const Connection &c) { connectionClosed(c); });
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

Server::~Server() = default;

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

    loop_.start();
    connections_.listen(socketPath(), (runtime_.path() / "control").string());
    mirrorDockPreferences();
    logger_.server("session started at " + options_.root.string());
    apps_->standIns().startAll();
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

int Server::nextTimeout() const {
    std::optional<Clock::time_point> next = loop_.nextTimer();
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
    while (!loop_.stopping()) {
        int n = loop_.wait(events, 64, nextTimeout());
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            std::uint64_t token = events[i].data.u64;
            if (!loop_.takeSignal(token) && !loop_.takeProcess(token, [this](pid_t pid) { onPidExit(pid); }))
                connections_.take(token, events[i].events);
        }
        auto now = Clock::now();
        loop_.runDueTimers();
        router_->tick(now);
        windows_->refreshKey();
        router_->grabs().refresh();
        statusItems_->refreshFrames();
        connections_.dropClosed();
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
    connections_.flushAll();
    auto until = Clock::now() + std::chrono::seconds(2);
    while (loop_.childrenRunning() && Clock::now() < until) {
        int n = loop_.wait(events, 64, 20);
        for (int i = 0; i < n; ++i)
            if (!loop_.takeProcess(events[i].data.u64, nullptr))
                connections_.read(events[i].data.u64);
    }
    // Only the processes this server started are killed: a process that registered on its own
    // (a test, a program started by hand) got its polite quit and is left alone.
    loop_.killChildren();
    return 0;
}

void Server::checkIdle() {
    if (apps_->userAppCount() > 0) {
        idleSince_ = Clock::now();
        return;
    }
    double limit = config_.json()["idleExitSeconds"].get<double>();
    if (Clock::now() - idleSince_ > std::chrono::duration<double>(limit))
        loop_.stop();
}

void Server::unwatchPid(pid_t pid) {
    if (secureInput_.heldOnBehalfOf(pid))
        return; // a hold stays watched until its holder ends
    loop_.unwatchPid(pid);
}

void Server::onPidExit(pid_t pid) {
    secureInput_.processExited(pid);
    apps_->processExited(pid);
}

Connection *Server::appConnection(pid_t pid) {
    AppEntry *a = apps_->byPid(pid);
    return a ? connection(a->connection) : nullptr;
}

void Server::connectionClosed(const Connection &c) {
    if (c.role == Connection::Role::Tap && c.tapId)
        router_->tapConnectionClosed(c.tapId);
    router_->removeMonitorsOf(c.token);
    secureInput_.connectionClosed(c);
    if (c.servesTree || c.confirmsAX)
        windows_->accessibility().ownerGone(c.token);
    if (c.role == Connection::Role::App) {
        if (!appConnection(c.pid))
            activities_.endAllOf(c.pid);
        apps_->connectionClosed(c);
        statusItems_->connectionClosed(c);
    }
}

void Server::broadcastWorkspace(const std::string &name, const AppEntry *app) {
    nlohmann::json body = {{"name", name}, {"front", apps_->frontRecord()}};
    if (app)
        body["app"] = apps_->record(*app);
    connections_.broadcast(encodeValueFrame(Op::Workspace, 0, body), true);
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
                connections_.close(c, "post on a tap connection");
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
                connections_.close(c, "verdict outside a tap connection");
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
        connections_.close(c, std::string("malformed message: ") + e.what());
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
        connections_.close(c, "no handshake");
        return;
    }
    if (!args.contains("version") || !args["version"].is_number_unsigned() ||
        args["version"] != ProtocolVersion) {
        fail(c, f.id, ErrorCode::BadVersion, "unsupported protocol version");
        connections_.close(c, "wrong protocol version");
        return;
    }
    Connection::Role role = roleFrom(args.value("role", std::string()));
    if (role == Connection::Role::None) {
        fail(c, f.id, ErrorCode::BadRequest, "unknown role");
        connections_.close(c, "unknown role");
        return;
    }
    if (role == Connection::Role::Control && !c.onControlSocket) {
        fail(c, f.id, ErrorCode::NotPermitted, "the control role needs the control socket");
        connections_.close(c, "control role on the app socket");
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
    return connections_.claimedBundleIdOf(pid);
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

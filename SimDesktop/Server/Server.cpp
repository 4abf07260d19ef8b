/*
 * Runs the session: start builds the root, the log and the sockets, run turns the event loop, and
 * frames from connections end up in handle. A connection has to greet first; after that posted
 * events and tap verdicts go straight to the router, and other ops are decoded as JSON and looked
 * up in the request table, then offered to the session's models. Timers, the key window and status
 * items are brought up to date after each batch of events. start has to be called before run.
 */
#include "SimDesktop/Server/Server.h"

#include "SimDesktop/Server/Accessibility/Accessibility.h"
#include "SimDesktop/Server/Commands/Control.h"
#include "SimDesktop/Server/Model/Session.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/Model/StandIns.h"
#include "SimDesktop/Server/Requests/AppRequests.h"
#include "SimDesktop/Server/Requests/RouterRequests.h"
#include "SimDesktop/Server/Requests/SessionRequests.h"
#include "SimDesktop/Server/System/FileUtil.h"
#include "SimDesktop/Server/System/RootLayout.h"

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

// Matched exactly, so "App" is unknown. None doubles as the state before the handshake, and
// handleHello refuses it, so a greeted connection never has it.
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

// The callbacks and request entries hold references to this server, the session and the control
// tool, so those must exist before the entries are built. An op that appears in two areas makes
// add throw here, at construction.
Server::Server(Options options)
    : options_(std::move(options)), paths_(options_.root, options_.standInBinary),
      session_(std::make_unique<Session>(loop_, connections_, logger_, paths_)),
      control_(std::make_unique<Control>(*session_, loop_, connections_)) {
    connections_.onFrame([this](Connection &c, const Frame &f) { handle(c, f); });
    connections_.onClosed([this](const Connection &c) { connectionClosed(c); });
    requests_.add("router",
                  RouterRequests::requests(session_->router, session_->apps, session_->trust, connections_));
    requests_.add("applications", AppRequests::requests(session_->apps, session_->router, session_->paths,
                                                        connections_, answers_));
    requests_.add("session", SessionRequests::requests(*session_, connections_, *control_));
}

Server::~Server() = default;

void Server::start() {
    SessionConfig &config = session_->config;
    try {
        config = SessionConfig::load(options_.root);
    } catch (const std::invalid_argument &e) {
        throw std::runtime_error(e.what());
    }
    std::string userName = config.json()["userName"].get<std::string>();
    if (userName.empty())
        userName = loginName();
    // The name becomes one folder, so a slash, "." or ".." would lead elsewhere. The login name
    // passes the same test.
    if (userName.find('/') != std::string::npos || userName == "." || userName == "..")
        throw std::runtime_error("session configuration: \"userName\" cannot name a folder");
    // The steps build on one another: the root is claimed before it is filled, the layout exists
    // before the log opens in it, and preferences have their folder before the configuration is
    // applied.
    paths_.setUserName(userName);
    paths_.runtime().claim(options_.root);
    RootLayout::materialise(options_.root, userName, options_.standInBinary, options_.fixtureApplications);
    logger_.open(paths_.logFolder() / "session.log");
    session_->preferences.setFolder(paths_.home() / "Library" / "Preferences");
    session_->configuration.apply();
    paths_.runtime().prepare(options_.root, config.json().value("runtimeDirectory", ""));

    loop_.start();
    answers_.start();
    connections_.listen(socketPath(), (paths_.runtimeFolder() / "control").string());
    session_->configuration.mirrorDockPreferences();
    logger_.server("session started at " + options_.root.string());
    session_->apps.standIns().startAll();
}

// The wait in milliseconds until the earliest timer or router deadline, capped at about 250 in a
// default session so the idle check keeps running; -1 waits without limit.
int Server::nextTimeout() const {
    std::optional<Clock::time_point> next = loop_.nextTimer();
    if (auto d = session_->router.nextDeadline(); d && (!next || *d < *next))
        next = d;
    if (options_.defaultSession) {
        auto idle = Clock::now() + std::chrono::milliseconds(250);
        if (!next || idle < *next)
            next = idle;
    }
    if (!next)
        return -1;
    // The cast cuts off fractions, so 1 is added to avoid waking just before the deadline and
    // spinning: 2.4 ms becomes 2 and then 3. A deadline 5 ms in the past gives -4 and is returned
    // as 0, since a timeout of -1 would wait without limit.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count() + 1;
    return ms < 0 ? 0 : static_cast<int>(ms);
}

int Server::run() {
    epoll_event events[64];
    while (!loop_.stopping()) {
        int n = loop_.wait(events, 64, nextTimeout());
        // EINTR leaves n negative, so the loop below is skipped and the timers and refreshes still
        // run.
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            std::uint64_t token = events[i].data.u64;
            // The token is offered in turn to signals, child processes and answers; the first to
            // take it ends the chain, and what is left belongs to a connection.
            if (!loop_.takeSignal(token) &&
                !loop_.takeProcess(token, [this](pid_t pid) { onPidExit(pid); }) && !answers_.take(token))
                connections_.take(token, events[i].events);
        }
        auto now = Clock::now();
        loop_.runDueTimers();
        session_->router.tick(now);
        session_->windows.refreshKey();
        session_->router.grabs().refresh();
        session_->statusItems.refreshFrames();
        connections_.dropClosed();
        if (options_.defaultSession)
            checkIdle();
    }
    logger_.server("shutting down");
    // Polite quit to every app, SIGKILL after 2 s.
    std::vector<pid_t> pids;
    for (const auto &a : session_->apps.all())
        pids.push_back(a.pid);
    session_->apps.standIns().stopAll();
    for (pid_t pid : pids)
        session_->apps.terminate(pid);
    connections_.flushAll();
    // Children are waited for in steps of at most 20 ms, up to 2 s in all; other events are still
    // read from their connections. The null callback means onPidExit is not run for exits seen
    // here.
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

// While a user application runs the idle time keeps restarting, so the limit counts from the last
// check that saw one. With a limit of 30, the loop is stopped at the first check more than 30 s
// later.
void Server::checkIdle() {
    if (session_->apps.userAppCount() > 0) {
        idleSince_ = Clock::now();
        return;
    }
    double limit = session_->config.json()["idleExitSeconds"].get<double>();
    if (Clock::now() - idleSince_ > std::chrono::duration<double>(limit))
        loop_.stop();
}

void Server::onPidExit(pid_t pid) {
    session_->secureInput.processExited(pid);
    session_->apps.processExited(pid);
}

void Server::connectionClosed(const Connection &c) {
    if (c.role == Connection::Role::Tap && c.tapId)
        session_->router.tapConnectionClosed(c.tapId);
    session_->router.removeMonitorsOf(c.token);
    session_->secureInput.connectionClosed(c);
    session_->pasteboard.connectionClosed(c.token);
    if (c.servesTree || c.confirmsAX)
        session_->windows.accessibility().ownerGone(c.token);
    if (c.role == Connection::Role::App) {
        // Activities end only if the applications list knows no connection for this pid, as a
        // process may have another one open.
        if (!session_->apps.connectionOf(c.pid))
            session_->activities.endAllOf(c.pid);
        session_->apps.connectionClosed(c);
        session_->statusItems.connectionClosed(c);
    }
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
            // Trust is cached on the connection and looked up again when the configuration's
            // generation has moved on, which spares a lookup for each posted event.
            if (c.trustGeneration != session_->config.generation()) {
                c.trusted = session_->trust.isTrusted(c.pid);
                c.trustGeneration = session_->config.generation();
            }
            session_->router.post(PostedEvent::decode(f.payload), c.pid, c.trusted);
            return;
        case Op::TapVerdict:
            if (c.role != Connection::Role::Tap) {
                connections_.close(c, "verdict outside a tap connection");
                return;
            }
            session_->router.verdict(c, f.id, TapVerdictMessage::decode(f.payload));
            return;
        default:
            break;
        }
        // A payload that does not decode or is not an object ends the connection, whereas errors
        // thrown by the request itself are answered and leave it open.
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
    // A payload that cannot be decoded leaves args null, which fails the is_object test below and
    // gets the same refusal as a missing handshake.
    try {
        args = decodeValuePayload(f.payload);
    } catch (const ProtocolError &) {
    }
    if (f.op != Op::Hello || !args.is_object()) {
        connections_.fail(c, f.id, ErrorCode::BadRequest, "the first message must be a handshake");
        connections_.close(c, "no handshake");
        return;
    }
    // The type is tested first because JSON compares numbers by value: a float equal to the
    // version would pass the comparison but is refused here.
    if (!args.contains("version") || !args["version"].is_number_unsigned() ||
        args["version"] != ProtocolVersion) {
        connections_.fail(c, f.id, ErrorCode::BadVersion, "unsupported protocol version");
        connections_.close(c, "wrong protocol version");
        return;
    }
    Connection::Role role = roleFrom(args.value("role", std::string()));
    if (role == Connection::Role::None) {
        connections_.fail(c, f.id, ErrorCode::BadRequest, "unknown role");
        connections_.close(c, "unknown role");
        return;
    }
    if (role == Connection::Role::Control && !c.onControlSocket) {
        connections_.fail(c, f.id, ErrorCode::NotPermitted, "the control role needs the control socket");
        connections_.close(c, "control role on the app socket");
        return;
    }
    if (args.contains("bundleId") && args["bundleId"].is_string()) {
        try {
            c.claimedBundleId = PeerText::checked(args["bundleId"], "the bundle identifier");
        } catch (const PeerText::Refused &e) {
            refuseText(c, f.id, e);
            connections_.close(c, "handshake refused");
            return;
        }
    }
    // Set after the last refusal, so a rejected peer keeps the role None and never gets past the
    // handshake.
    c.role = role;
    c.confirmsAX = args.contains(WindowWire::ConfirmsAX) && args[WindowWire::ConfirmsAX] == true;
    connections_.reply(c, f.id,
                       {{"pid", c.pid},
                        {"serverPid", ::getpid()},
                        {"version", ProtocolVersion},
                        {"front", session_->apps.frontRecord()}});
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
        // Ops outside the table are offered to these in turn; the chain stops at the first that
        // returns true, and if none does the op is unknown.
        if (session_->drag.handle(c, f.op, args) || session_->windows.handle(c, f.op, f.id, args) ||
            session_->loginItems.handle(c, f.op, f.id, args) ||
            session_->statusItems.handle(c, f.op, f.id, args))
            return;
        connections_.fail(c, f.id, ErrorCode::UnknownOp,
                          std::string("unknown request ") + std::to_string(int(f.op)));
    } catch (const nlohmann::json::exception &e) {
        // A missing key or wrong type in JSON lands here. The library's own out_of_range derives
        // from this exception and not from std::out_of_range, so it is answered as BadRequest and
        // not as NotFound.
        connections_.fail(c, f.id, ErrorCode::BadRequest, std::string("bad arguments: ") + e.what());
    } catch (const std::domain_error &e) {
        connections_.fail(c, f.id, ErrorCode::NotPermitted, e.what());
    } catch (const std::out_of_range &e) {
        connections_.fail(c, f.id, ErrorCode::NotFound, e.what());
    } catch (const PeerText::Refused &e) {
        refuseText(c, f.id, e);
    } catch (const std::invalid_argument &e) {
        connections_.fail(c, f.id, ErrorCode::BadRequest, e.what());
    } catch (const std::exception &e) {
        // Must stay last: as the base class it would otherwise catch the errors above and hide
        // their codes.
        connections_.fail(c, f.id, ErrorCode::Failed, e.what());
    }
}

// A text too long for others to read is refused to its sender and written down, so whoever looks
// for a name that never showed finds why.
void Server::refuseText(Connection &c, std::uint32_t id, const PeerText::Refused &refusal) {
    logger_.server(std::string("refused a text from pid ") + std::to_string(c.pid) + ": " + refusal.what());
    connections_.fail(c, id, ErrorCode::BadRequest, refusal.what());
}

} // namespace SimDesktop

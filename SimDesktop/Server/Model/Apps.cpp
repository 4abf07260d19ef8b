/*
 * Keeps the session's table of applications and their windows, and decides which application is in
 * front. A process enters through registerApp(), and processExited() takes it out again, whether
 * it ended or its connection closed. Activation goes from requestActivation(), which applies
 * policy, to activate() and setFront(), which tells the clients. A launch reads the bundle and
 * spawns the process through FileAnswers, then waits in launches_ until completeLaunch(), a timer
 * or the process's end settles it. The work handed to answers_ uses copies, and its answers change
 * the tables back on the loop's thread.
 */
#include "SimDesktop/Server/Model/Apps.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Arguments/PeerText.h"
#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Input/SecureInputHolds.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/FileAnswers.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Icons.h"
#include "SimDesktop/Server/Model/Opening.h"
#include "SimDesktop/Server/Model/ProcessSpawner.h"
#include "SimDesktop/Server/Model/StandIns.h"
#include "SimDesktop/Server/Model/Windows.h"
#include "SimDesktop/Server/System/CodeIdentity.h"
#include "SimDesktop/Server/System/RootLayout.h"
#include "SimDesktop/Server/System/SessionConfig.h"
#include "SimDesktop/Server/System/SessionPaths.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <set>
#include <stdexcept>

namespace SimDesktop {

namespace {

const std::string couldNotLaunch = "The application could not be launched: ";

} // namespace

// ---- registry ----

Apps::Apps(Loop &loop, Connections &connections, FileAnswers &answers, Logger &log,
           const SessionConfig &config, const SessionPaths &paths, Router &router, Windows &windowArea,
           const SecureInputHolds &secureInput)
    : loop_(loop), connections_(connections), answers_(answers), log_(log), config_(config), paths_(paths),
      router_(router), windowArea_(windowArea), secureInput_(secureInput),
      standIns_(std::make_unique<StandIns>(loop, log, config, paths, *this)),
      opening_(std::make_unique<Opening>(connections, log, *this)) {}

// Entries keep a connection's token rather than a pointer, so each use looks it up again; null
// means no such application or no such connection.
Connection *Apps::connectionOf(pid_t pid) {
    AppEntry *a = byPid(pid);
    return a ? connections_.connection(a->connection) : nullptr;
}

// A notice carries the application's record once: the front application reaches every client
// in the "frontApp" notice, sent before any notice of a change in front.
void Apps::broadcastWorkspace(const std::string &name, const AppEntry *app) {
    nlohmann::json body = {{"name", name}};
    if (app)
        body["app"] = record(*app);
    connections_.broadcastToWorkspaceObservers(encodeValueFrame(Op::Workspace, 0, body));
}

void Apps::announceChange(const AppEntry &app) {
    connections_.broadcastToWorkspaceObservers(
        encodeValueFrame(Op::Notice, 0, {{"name", "applicationChanged"}, {"app", record(app)}}));
}

// Three sources are tried in turn: the registered entry, the bundle around the process's
// executable, and last what the connection claimed. A bundle that cannot be opened falls through
// to the claim.
std::string Apps::bundleIdOf(pid_t pid) {
    if (AppEntry *a = byPid(pid))
        return a->bundleId;
    if (auto bundle = Bundle::enclosingBundle(executableOf(pid))) {
        try {
            return Bundle::open(*bundle, false).identifier;
        } catch (const std::invalid_argument &) {
        }
    }
    return connections_.claimedBundleIdOf(pid);
}

// Defined here, where StandIns and Opening are complete types, as the unique_ptr members need in
// order to destroy them.
Apps::~Apps() = default;

const AppEntry *Apps::byPidConst(pid_t pid) const {
    for (const auto &a : apps_)
        if (a.pid == pid)
            return &a;
    return nullptr;
}

AppEntry *Apps::byPid(pid_t pid) {
    for (auto &a : apps_)
        if (a.pid == pid)
            return &a;
    return nullptr;
}

// A name that begins with a digit is read as a pid from 1 to INT_MAX and returned without asking
// the registry, so "4711" gives 4711. Other text is a bundle identifier, and the first entry
// holding it wins; std::out_of_range is thrown when none does.
pid_t Apps::pidOf(const std::string &who) const {
    if (!who.empty() && std::isdigit(static_cast<unsigned char>(who[0])))
        return static_cast<pid_t>(CommandArguments::integer(who, "the pid", 1, INT_MAX));
    for (const auto &a : apps_)
        if (a.bundleId == who)
            return a.pid;
    throw std::out_of_range("no running application " + who);
}

nlohmann::json Apps::record(const AppEntry &a) const {
    return {{"pid", a.pid},
            {"bundleId", a.bundleId},
            {"localizedName", a.localizedName},
            {"bundlePath", a.bundlePath},
            {"executablePath", a.executablePath},
            {"launchDate", a.launchDate},
            {"activationPolicy", a.activationPolicy},
            {"active", a.pid == front_},
            {"hidden", a.hidden},
            {"terminated", false},
            {"finishedLaunching", a.finishedLaunching},
            {"iconPath", a.iconPath},
            {"state", a.state}};
}

nlohmann::json Apps::recordOf(pid_t pid) const {
    for (const auto &a : apps_)
        if (a.pid == pid)
            return record(a);
    // A process that was an application but is gone answers terminated.
    bool ended = std::find(ended_.begin(), ended_.end(), pid) != ended_.end();
    // Signal 0 delivers nothing and only asks about the process. Registered applications were
    // answered above, so a pid that is in ended_ but has registered again gives its live record.
    if (pid > 0 && (ended || ::kill(pid, 0) != 0))
        return {{"pid", pid}, {"terminated", true}, {"active", false}, {"hidden", false}};
    return nullptr;
}

nlohmann::json Apps::frontRecord() const {
    return front_ ? recordOf(front_) : nlohmann::json(nullptr);
}

std::size_t Apps::userAppCount() const {
    std::size_t n = 0;
    for (const auto &a : apps_) {
        if (!standIns_->isStandIn(a.pid))
            ++n;
    }
    return n;
}

// Serves a first registration and later updates alike: a fresh pid gets an entry and a watch, a
// known one has its fields rewritten and is announced only if its record changed. Throws
// std::invalid_argument, before anything is stored, when the claimed identifier is not that of the
// bundle around the executable.
AppEntry &Apps::registerApp(Connection &c, const nlohmann::json &args) {
    std::string claim = PeerText::checked(args.at("bundleId"), "the bundle identifier");
    std::optional<std::string> name;
    if (args.contains("name") && args["name"].is_string())
        name = PeerText::checked(args["name"], "the application name");
    std::string exe = executableOf(c.pid);
    std::optional<Bundle> bundle;
    if (auto folder = Bundle::enclosingBundle(exe)) {
        try {
            bundle = Bundle::open(*folder, false);
        } catch (const std::invalid_argument &) {
        }
        if (bundle && bundle->identifier != claim)
            throw std::invalid_argument("the bundle identifier \"" + claim +
                                        "\" does not match the process's bundle");
    }
    bool fresh = byPid(c.pid) == nullptr;
    if (fresh) {
        AppEntry a;
        a.pid = c.pid;
        a.launchDate = launchClock();
        apps_.push_back(a);
        loop_.watchPid(c.pid, false);
    }
    AppEntry &a = *byPid(c.pid);
    const nlohmann::json before = record(a);
    a.connection = c.token;
    a.bundleId = claim;
    a.executablePath = exe;
    std::string language = config_.json()["AppleLanguages"].empty()
                               ? std::string("en")
                               : config_.json()["AppleLanguages"][0].get<std::string>();
    // The bundle sets the defaults and the arguments override them: uiElement gives policy 1,
    // otherwise 0, and an explicit activationPolicy is clamped to 0..2, so 7 becomes 2. The name
    // falls back from the argument to the bundle's localised name to the claimed identifier.
    if (bundle) {
        a.bundlePath = bundle->path.string();
        a.localizedName = bundle->localizedName(language);
        a.activationPolicy = bundle->uiElement ? 1 : 0;
        if (auto icon = Icons::bundleIcon(*bundle))
            a.iconPath = icon->string();
    }
    if (name)
        a.localizedName = std::move(*name);
    if (a.localizedName.empty())
        a.localizedName = claim;
    if (args.contains("activationPolicy"))
        a.activationPolicy = std::clamp(args["activationPolicy"].get<int>(), 0, 2);
    if (args.contains("state") && args["state"].is_object())
        a.state = args["state"];
    if (args.value("finishedLaunching", false))
        a.finishedLaunching = true;
    // Where standIns_ knows a launch date for this pid, it replaces the one taken at registration.
    if (auto date = standIns_->launchDateOf(a.pid))
        a.launchDate = *date;
    if (!fresh) {
        if (record(a) != before)
            announceChange(a);
        return a;
    }
    log_.server("registered " + claim + " pid " + std::to_string(a.pid));
    broadcastWorkspace("didLaunchApplication", &a);
    // A launch activates its application itself, once it has finished launching.
    const bool launched = std::any_of(launches_.begin(), launches_.end(),
                                      [&](const PendingLaunch &l) { return l.pid == a.pid; }) ||
                          std::find(starting_.begin(), starting_.end(), exe) != starting_.end();
    // Without an "activate" argument only policy 0 comes forward. The look into starting_ above
    // matters for a process that registers before the answer of its spawn has put it in launches_.
    bool activates = launched ? false : args.value("activate", a.activationPolicy == 0);
    if (activates)
        activate(a.pid);
    if (a.finishedLaunching)
        completeLaunch(a.pid);
    return *byPid(c.pid);
}

void Apps::finishedLaunching(pid_t pid) {
    if (AppEntry *a = byPid(pid)) {
        a->finishedLaunching = true;
        completeLaunch(pid);
    }
}

// Does nothing until the application has finished launching, so documents for one still starting
// stay in pendingDocuments_; completeLaunch() comes back for them.
void Apps::handOverDocuments(pid_t pid) {
    auto it = pendingDocuments_.find(pid);
    AppEntry *a = byPid(pid);
    if (it == pendingDocuments_.end() || !a || !a->finishedLaunching)
        return;
    if (Connection *c = connections_.connection(a->connection))
        connections_.sendValue(*c, Op::AppCommand, 0, {{"command", "openDocuments"}, {"urls", it->second}});
    pendingDocuments_.erase(it);
}

void Apps::connectionClosed(const Connection &c) {
    for (const auto &a : apps_)
        if (a.connection == c.token) {
            processExited(a.pid);
            // processExited() has erased an entry of the table being walked, so the walk must stop
            // here.
            return;
        }
}

// Settles everything tied to a pid that is gone. It may be called twice, for the closed connection
// and for the ended process: the second call finds no entry and returns early. A pending launch is
// failed before that test, since a process can end without ever registering.
void Apps::processExited(pid_t pid) {
    standIns_->exited(pid);
    pendingDocuments_.erase(pid);
    auto pending = std::find_if(launches_.begin(), launches_.end(),
                                [&](const PendingLaunch &l) { return l.pid == pid; });
    if (pending != launches_.end()) {
        // Copied and removed first, and its timer cancelled, so that the launch is answered only
        // once.
        PendingLaunch l = *pending;
        launches_.erase(pending);
        loop_.cancel(l.timer);
        if (Connection *c = connections_.connection(l.connection))
            connections_.fail(*c, l.requestId, ErrorCode::Failed,
                              couldNotLaunch + "it exited (its output is in " + l.log.string() + ")");
    }
    auto it = std::find_if(apps_.begin(), apps_.end(), [&](const AppEntry &a) { return a.pid == pid; });
    if (it == apps_.end())
        return;
    AppEntry gone = *it;
    apps_.erase(it);
    ended_.push_back(pid);
    // recordOf() answers "terminated" from this list, which keeps the latest 256 pids.
    if (ended_.size() > 256)
        ended_.pop_front();
    if (!secureInput_.heldOnBehalfOf(pid)) // a hold stays watched until its holder ends
        loop_.unwatchPid(pid);
    closeWindowsOf(pid);
    router_.invalidateTapsOf(pid);
    log_.server("terminated " + gone.bundleId + " pid " + std::to_string(pid));
    // Made while front_ may still name this pid, so "active" can be true here and is set to false
    // below.
    nlohmann::json rec = record(gone);
    if (front_ == pid) {
        front_ = 0;
        chooseNextFront(pid);
    }
    gone.hidden = false;
    // did-terminate carries the record marked terminated.
    nlohmann::json body = {{"name", "didTerminateApplication"}, {"app", rec}};
    body["app"]["terminated"] = true;
    body["app"]["active"] = false;
    connections_.broadcastNotice({{"name", "frontApp"}, {"app", frontRecord()}}, true);
    // To every observer, as every other workspace notice: a process that registered again on
    // another connection keeps a table on the first one too.
    connections_.broadcastToWorkspaceObservers(encodeValueFrame(Op::Workspace, 0, body));
}

// ---- activation ----

Apps::Policy Apps::policyFor(const AppEntry &a) const {
    // Layers three sources: the configured policy for the bundle identifier, then the rule set for
    // that identifier, then the rule set for this pid, so a pid's rule can override its bundle's.
    // A rule of "accept" does not loosen a stricter value already found: configured "refuse" with
    // a rule of "accept" stays "refuse". A delay of 0 in a rule counts as not set.
    Policy p;
    const auto &config = config_.json()["policies"];
    if (config.contains(a.bundleId)) {
        const auto &c = config[a.bundleId];
        p.activate = c.value("activate", p.activate);
        p.acceptAfterMs = c.value("acceptAfterMs", 0);
        p.hide = c.value("hide", p.hide);
    }
    for (const std::string &key : {a.bundleId, std::to_string(a.pid)}) {
        auto it = policyRules_.find(key);
        if (it == policyRules_.end())
            continue;
        if (it->second.activate != "accept" || p.activate == "accept")
            p.activate = it->second.activate;
        if (it->second.acceptAfterMs)
            p.acceptAfterMs = it->second.acceptAfterMs;
        if (it->second.hide != "accept" || p.hide == "accept")
            p.hide = it->second.hide;
    }
    return p;
}

// `who` is a bundle identifier or a pid in digits, the two keys policyFor() looks up. Setting one
// policy leaves the other one of the same rule as it was.
void Apps::setPolicyRule(const std::string &who, const std::string &key, const std::string &value) {
    Policy &p = policyRules_[who];
    if (key == "activate") {
        if (value.rfind("accept-after", 0) == 0) {
            p.activate = "accept-after";
            // The delay starts after the 12 characters of "accept-after" and one separator, so
            // "accept-after:500" gives 500 and a bare "accept-after" gives 0.
            const std::string ms = value.size() > 13 ? value.substr(13) : "0";
            p.acceptAfterMs = static_cast<int>(
                CommandArguments::integer(ms, "accept-after", 0, CommandArguments::Bounds::DelayMs));
        } else if (SessionConfig::isActivationPolicy(value))
            p.activate = value;
        else
            throw std::invalid_argument("unknown activation policy " + value);
    } else if (key == "hide") {
        if (!SessionConfig::isHidePolicy(value))
            throw std::invalid_argument("unknown hide policy " + value);
        p.hide = value;
    } else
        throw std::invalid_argument("unknown policy " + key);
}

// True means that the request was accepted, not that the application is in front now: some
// policies answer yes and do nothing, or act later. A requester of 0 skips the co-operative check.
bool Apps::requestActivation(pid_t pid, bool ignoringOtherApps, pid_t requester) {
    AppEntry *a = byPid(pid);
    if (!a || a->activationPolicy == 2)
        return false;
    // Co-operative activation: an application that is not in front may ask, and is told yes, but
    // without options it cannot take the front from the one that has it.
    if (requester && requester != pid && requester != front_ && !ignoringOtherApps &&
        config_.json()["cooperativeActivation"].get<bool>())
        return true;
    Policy p = policyFor(*a);
    if (p.activate == "refuse")
        return false;
    if (p.activate == "accept-never")
        return true;
    if (p.activate == "accept-on-second-request") {
        // The first request is only counted; the second and later ones activate.
        if (++a->activationRequests >= 2)
            activate(pid);
        return true;
    }
    if (p.activate == "quit-on-activate") {
        terminate(pid);
        return true;
    }
    if (p.activate == "accept-after") {
        loop_.after(std::chrono::milliseconds(p.acceptAfterMs), [this, pid] {
            // The application may end during the delay, and then there is nothing to bring
            // forward.
            if (byPid(pid))
                activate(pid);
        });
        return true;
    }
    activate(pid);
    return true;
}

// Shows the application, puts its windows on top and makes it the front one, without asking the
// activation rules; that is requestActivation()'s part. An application of activation policy 2 is
// left alone.
void Apps::activate(pid_t pid) {
    AppEntry *a = byPid(pid);
    if (!a || a->activationPolicy == 2)
        return;
    if (a->hidden)
        unhide(pid);
    raiseWindowsOf(pid);
    setFront(pid);
}

void Apps::setFront(pid_t pid) {
    AppEntry *a = byPid(pid);
    if (!a)
        return;
    // Renewed even when the application is already in front, because chooseNextFront() and the
    // switcher order applications by it.
    a->lastActivation = activationCounter_++;
    if (front_ == pid)
        return;
    pid_t old = front_;
    front_ = pid;
    log_.server("front application " + a->bundleId + " pid " + std::to_string(pid));
    // The order matters to clients: first the new front's record to all, then the resigning to the
    // old application and the becoming active to the new one, and last the workspace notice. When
    // the old one is gone, connectionOf() gives null and its message is skipped.
    connections_.broadcastNotice({{"name", "frontApp"}, {"app", frontRecord()}}, true);
    if (Connection *c = connectionOf(old))
        connections_.sendValue(*c, Op::Workspace, 0, {{"name", "didResignActive"}});
    if (Connection *c = connectionOf(pid))
        connections_.sendValue(*c, Op::Workspace, 0, {{"name", "didBecomeActive"}});
    broadcastWorkspace("didActivateApplication", a);
}

// Picks the most recently active application, other than `leaving`, that is not hidden, has a
// window on screen and is not of policy 2. With no candidate the front becomes empty: front_ is 0
// and clients get a null "frontApp". That happens only if the front was the one leaving or was
// empty already.
void Apps::chooseNextFront(pid_t leaving) {
    AppEntry *best = nullptr;
    for (auto &a : apps_)
        if (a.pid != leaving && !a.hidden && a.activationPolicy != 2 && hasVisibleWindows(a.pid) &&
            (!best || a.lastActivation > best->lastActivation))
            best = &a;
    if (best) {
        activate(best->pid);
    } else if (front_ == leaving || front_ == 0) {
        front_ = 0;
        connections_.broadcastNotice({{"name", "frontApp"}, {"app", nullptr}}, true);
    }
}

// True does not always mean that something was hidden: the "ignore" policy answers yes and changes
// nothing, and so does a second request. Hiding the front application passes the front on to
// another.
bool Apps::hide(pid_t pid) {
    AppEntry *a = byPid(pid);
    if (!a)
        return false;
    Policy p = policyFor(*a);
    if (p.hide == "refuse")
        return false;
    if (p.hide == "ignore" || a->hidden)
        return true;
    a->hidden = true;
    broadcastWorkspace("didHideApplication", a);
    if (front_ == pid)
        chooseNextFront(pid);
    return true;
}

bool Apps::unhide(pid_t pid) {
    AppEntry *a = byPid(pid);
    if (!a)
        return false;
    if (!a->hidden)
        return true;
    a->hidden = false;
    broadcastWorkspace("didUnhideApplication", a);
    return true;
}

// Only asks: true means the quit command was handed to the connection, and the entry stays until
// processExited().
bool Apps::terminate(pid_t pid) {
    AppEntry *a = byPid(pid);
    if (!a)
        return false;
    Connection *c = connections_.connection(a->connection);
    if (!c)
        return false;
    connections_.sendValue(*c, Op::AppCommand, 0, {{"command", "quit"}});
    return true;
}

bool Apps::forceTerminate(pid_t pid) {
    AppEntry *a = byPid(pid);
    if (!a || pid <= 0) // never the caller's own process group
        return false;
    int delay = 0;
    // Both keys are tried in turn and the later one wins, so a delay set for the pid beats one set
    // for its bundle identifier.
    for (const std::string &key : {a->bundleId, std::to_string(pid)})
        if (auto it = exitDelays_.find(key); it != exitDelays_.end())
            delay = it->second;
    if (delay > 0) {
        // Only while the application is still there: once it ended, its number may be another
        // process's.
        loop_.after(std::chrono::milliseconds(delay), [this, pid] {
            if (byPid(pid))
                ::kill(pid, SIGKILL);
        });
        return true;
    }
    return ::kill(pid, SIGKILL) == 0;
}

bool Apps::setPolicy(pid_t pid, int policy) {
    AppEntry *a = byPid(pid);
    if (!a || policy < 0 || policy > 2)
        return false;
    a->activationPolicy = policy;
    announceChange(*a);
    // activate() refuses policy 2, so an application that changes to it while in front gives the
    // front away.
    if (policy == 2 && front_ == pid)
        chooseNextFront(pid);
    return true;
}

// ---- launching ----

void Apps::setLaunchHook(const std::string &mode, int count, int delayMs) {
    // launch() uses the count up one call at a time; a negative count is never used up, and a
    // count of 0 or an empty mode leaves the hook without effect.
    launchHook_ = mode;
    launchHookCount_ = count;
    launchDelayMs_ = delayMs;
}

std::filesystem::path Apps::logOf(const Bundle &bundle) const {
    return paths_.logFolder() / "apps" /
           ((bundle.identifier.empty() ? bundle.name : bundle.identifier) + ".log");
}

std::map<std::string, std::string>
Apps::environmentWith(const std::map<std::string, std::string> &overlay) const {
    // For a variable that both name, the overlay wins over the session's environment.
    std::map<std::string, std::string> env = paths_.environment(config_);
    for (const auto &[k, v] : overlay)
        env[k] = v;
    return env;
}

void Apps::started(const Bundle &bundle, pid_t pid) {
    // Passing true makes the loop count the pid as a child, even when registerApp() already had it
    // watched without that.
    loop_.watchPid(pid, true);
    log_.server("launched " + bundle.identifier + " pid " + std::to_string(pid));
    registerBundle(bundle);
}

// Works on the calling thread, unlike launch(): nothing here answers a request, no entry goes into
// launches_, and exceptions reach the caller.
pid_t Apps::spawnBundle(const std::filesystem::path &path, const std::vector<std::string> &arguments,
                        const std::map<std::string, std::string> &environment) {
    Bundle bundle = Bundle::open(path);
    const pid_t pid = ProcessSpawner::spawn(bundle.executablePath(), arguments, environmentWith(environment),
                                            logOf(bundle));
    started(bundle, pid);
    return pid;
}

void Apps::launch(Connection &c, std::uint32_t requestId, const nlohmann::json &args) {
    if (!launchHook_.empty() && launchHookCount_ != 0) {
        if (launchHookCount_ > 0)
            --launchHookCount_;
        // Copied, since the last use clears launchHook_ while its mode still applies to this
        // launch.
        std::string mode = launchHook_;
        if (launchHookCount_ == 0)
            launchHook_.clear();
        if (mode == "fail") {
            connections_.fail(c, requestId, ErrorCode::Failed, couldNotLaunch + "injected failure");
            return;
        }
        if (mode == "neither") {
            connections_.reply(c, requestId, nullptr);
            return;
        }
        if (mode == "delay") {
            std::uint64_t token = c.token;
            nlohmann::json copy = args;
            // The client may be gone by then, so its token is kept and looked up again, not the
            // reference.
            loop_.after(std::chrono::milliseconds(launchDelayMs_), [this, token, requestId, copy] {
                if (Connection *again = connections_.connection(token))
                    launch(*again, requestId, copy);
            });
            return;
        }
    }
    const std::filesystem::path path = args.at("bundlePath").get<std::string>();
    // Only values go into the work, and the asker goes as a token, because its connection may
    // close before the file answers.
    LaunchAsked asked{
        c.token, requestId, args.value("activates", true), args.value("createsNewInstance", false), {}, {}};
    if (args.contains("arguments"))
        asked.arguments = args["arguments"].get<std::vector<std::string>>();
    if (args.contains("environment"))
        asked.environment = args["environment"].get<std::map<std::string, std::string>>();
    // First of two trips off the loop: this one reads the bundle, and its answer, launchOpened()
    // or launchFailed(), runs on the loop. Errors are caught inside because the work given to
    // FileAnswers::run() must not throw.
    answers_.run(path.string(), [this, path, asked = std::move(asked)]() -> FileAnswers::Then {
        try {
            Bundle bundle = Bundle::open(path);
            std::error_code ec;
            // As the process will name it, so its registration is known for the launch's.
            auto executable = std::filesystem::weakly_canonical(bundle.executablePath(), ec);
            return [this, bundle = std::move(bundle), executable = std::move(executable), asked] {
                launchOpened(bundle, executable, asked);
            };
        } catch (const std::exception &e) {
            return [this, asked, why = std::string(e.what())] { launchFailed(asked, why); };
        }
    });
}

void Apps::launchFailed(const LaunchAsked &asked, const std::string &why) {
    if (Connection *c = connections_.connection(asked.connection))
        connections_.fail(*c, asked.requestId, ErrorCode::Failed, couldNotLaunch + why);
}

// On the loop, once the bundle was read: a running copy is reopened, else the bundle is started off
// the loop too, since starting it reads its executable.
void Apps::launchOpened(const Bundle &bundle, const std::filesystem::path &executable,
                        const LaunchAsked &asked) {
    // Without createsNewInstance, one running copy settles the launch: it is told to reopen, it is
    // shown, and its record is the reply. Bundles with no identifier never count as the same
    // application.
    for (auto &a : apps_) {
        if (asked.createsNewInstance || a.bundleId != bundle.identifier || bundle.identifier.empty())
            continue;
        if (Connection *ac = connections_.connection(a.connection))
            connections_.sendValue(*ac, Op::AppCommand, 0,
                                   {{"command", "reopen"}, {"hasVisibleWindows", hasVisibleWindows(a.pid)}});
        unhide(a.pid);
        if (asked.activates)
            activate(a.pid);
        if (Connection *c = connections_.connection(asked.connection))
            connections_.reply(*c, asked.requestId, record(a));
        return;
    }
    startOffTheLoop(bundle, executable, asked);
}

void Apps::startOffTheLoop(const Bundle &bundle, const std::filesystem::path &executable,
                           const LaunchAsked &asked) {
    // registerApp() looks here to recognise a launched process that registers before its spawn is
    // answered. The same executable may be listed more than once, one entry per start under way,
    // so startedNow() removes a single entry.
    starting_.push_back(executable);
    const auto startedNow = [this, executable] {
        starting_.erase(std::find(starting_.begin(), starting_.end(), executable));
    };
    // The environment and the log path are worked out here on the loop, since they read config_
    // and paths_; the work gets copies.
    auto start = [this, bundle, asked, startedNow, environment = environmentWith(asked.environment),
                  log = logOf(bundle)]() -> FileAnswers::Then {
        try {
            const pid_t pid =
                ProcessSpawner::spawn(bundle.executablePath(), asked.arguments, environment, log);
            return [this, bundle, asked, pid, log, startedNow] {
                // The mark goes and the pending launch comes within one turn of the loop, so no
                // registration can fall between the two.
                startedNow();
                started(bundle, pid);
                awaitLaunch({pid, asked.connection, asked.requestId, asked.activates, 0, log});
            };
        } catch (const std::exception &e) {
            return [this, asked, why = std::string(e.what()), startedNow] {
                startedNow();
                launchFailed(asked, why);
            };
        }
    };
    // Keyed by the bundle's path, so starts of one bundle run in order and a slow one holds up no
    // other bundle.
    answers_.run(bundle.path.string(), std::move(start));
}

void Apps::awaitLaunch(PendingLaunch l) {
    const pid_t pid = l.pid;
    // The application has ten seconds to finish launching. The timer carries only the pid and
    // looks the launch up again, doing nothing if it was settled meanwhile.
    l.timer = loop_.after(std::chrono::seconds(10), [this, pid] {
        auto it = std::find_if(launches_.begin(), launches_.end(),
                               [&](const PendingLaunch &p) { return p.pid == pid; });
        if (it == launches_.end())
            return;
        PendingLaunch late = *it;
        launches_.erase(it);
        // Say which step never came: a process that registered but never finished launching
        // is running, only not ready.
        launchFailed({late.connection, late.requestId, false, false, {}, {}},
                     byPid(pid) ? "it registered but did not finish launching within 10 s"
                                : "it did not register within 10 s");
    });
    // Stored together with its timer's id, which completeLaunch() needs, so this comes before the
    // check below.
    launches_.push_back(l);
    // Its registration may have come before this answer did.
    if (const AppEntry *a = byPid(pid); a && a->finishedLaunching)
        completeLaunch(pid);
}

// Runs when an application has finished launching, whether or not a launch waits for it: documents
// are handed over in either case. With an entry in launches_, the timer is cancelled, the
// application is activated if that was asked, and the launcher gets its reply.
void Apps::completeLaunch(pid_t pid) {
    handOverDocuments(pid);
    auto it = std::find_if(launches_.begin(), launches_.end(),
                           [&](const PendingLaunch &l) { return l.pid == pid; });
    if (it == launches_.end())
        return;
    PendingLaunch l = *it;
    launches_.erase(it);
    loop_.cancel(l.timer);
    if (l.activates)
        activate(pid);
    if (Connection *c = connections_.connection(l.connection)) {
        // Read after the activation, so the record in the reply already says whether the
        // application is active.
        AppEntry *a = byPid(pid);
        connections_.reply(*c, l.requestId, a ? record(*a) : nlohmann::json(nullptr));
    }
}

void Apps::registerBundle(const Bundle &bundle) {
    // One entry per path: a bundle started again only has its identifier refreshed.
    const auto known = std::find_if(registeredBundles_.begin(), registeredBundles_.end(),
                                    [&](const auto &registered) { return registered.first == bundle.path; });
    if (known == registeredBundles_.end())
        registeredBundles_.emplace_back(bundle.path, bundle.identifier);
    else
        known->second = bundle.identifier;
}

namespace {

// A bundle of the session's application folders that `match` accepts.
std::optional<std::filesystem::path>
inApplicationFolders(const std::filesystem::path &root,
                     const std::function<bool(const std::filesystem::path &)> &match) {
    // The folders are searched in this order and the first match wins. Because of the error code,
    // a folder that cannot be opened gives no entries instead of throwing.
    for (const auto &folder :
         {root / "Applications", root / "System" / "Applications",
          root / "System" / "Applications" / "Utilities", root / "System" / "Library" / "CoreServices"}) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".app" && match(entry.path()))
                return entry.path();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path>
Apps::findBundle(const std::function<bool(const std::filesystem::path &)> &match) {
    for (const auto &registered : registeredBundles_)
        if (match(registered.first))
            return registered.first;
    return inApplicationFolders(paths_.root(), match);
}

std::optional<std::filesystem::path> Apps::knownBundle(const std::string &bundleId) const {
    // Looks only at the tables, running applications first; folderSearch() is the slower half that
    // reads the disk.
    for (const auto &a : apps_)
        if (a.bundleId == bundleId && !a.bundlePath.empty())
            return std::filesystem::path(a.bundlePath);
    for (const auto &[path, identifier] : registeredBundles_)
        if (identifier == bundleId)
            return path;
    return std::nullopt;
}

std::function<std::optional<std::filesystem::path>()> Apps::folderSearch(const std::string &bundleId) const {
    // Captures copies of the root and the identifier, not this object, so the search can run on
    // another thread. A bundle that cannot be opened counts as no match.
    return [root = paths_.root(), bundleId] {
        return inApplicationFolders(root, [&](const std::filesystem::path &p) {
            try {
                return Bundle::open(p, false).identifier == bundleId;
            } catch (const std::invalid_argument &) {
                return false;
            }
        });
    };
}

std::optional<std::filesystem::path> Apps::lookupBundle(const std::string &bundleId) {
    if (auto known = knownBundle(bundleId))
        return known;
    return folderSearch(bundleId)();
}

// A system path ("/Applications/…") names the file inside the session's root, as the platform
// resolves it; a path already inside the root, or outside the system's folders, stays.
std::string Apps::inSession(const std::string &path) const {
    const std::string root = paths_.root().string();
    if (path.rfind(root + "/", 0) == 0)
        return path;
    // The slash is part of the test, so "/Systems/x" stays as it is while "/System/x" becomes the
    // root followed by "/System/x".
    for (const std::string folder : {"/Applications", "/System", "/Library"})
        if (path == folder || path.rfind(folder + "/", 0) == 0)
            return root + path;
    return path;
}

void Apps::spawnToOpen(const std::filesystem::path &bundle, const std::string &document) {
    // The document waits under the new process's pid, and processExited() drops it if the process
    // ends first.
    const pid_t pid = spawnBundle(bundle, {}, {});
    pendingDocuments_[pid].push_back(document); // handed over once it has finished launching
}

// ---- stand-ins ----

// ---- windows ----

std::uint32_t Apps::createWindow(pid_t owner, const nlohmann::json &args) {
    WindowEntry w;
    w.id = nextWindow_++;
    w.owner = owner;
    const auto &f = args.at("frame");
    w.x = f.at(0).get<double>();
    w.y = f.at(1).get<double>();
    w.width = f.at(2).get<double>();
    w.height = f.at(3).get<double>();
    w.level = args.value("level", 0);
    w.clickThrough = args.value("clickThrough", false);
    // A larger order is nearer the top within one level, and each new or raised window takes the
    // next number.
    w.order = windowOrder_++;
    windowArea_.applyOwnerFields(w, args);
    windows_.push_back(w);
    if (w.visible)
        windowArea_.shownByOwner(windows_.back());
    windowArea_.refreshKey();
    return w.id;
}

WindowEntry *Apps::window(std::uint32_t id) {
    for (auto &w : windows_)
        if (w.id == id)
            return &w;
    return nullptr;
}

void Apps::updateWindow(pid_t requester, const nlohmann::json &args) {
    WindowEntry *w = window(args.at("windowId").get<std::uint32_t>());
    if (!w)
        throw std::out_of_range("no such window");
    // A requester of 0 passes this check; any other may change only its own windows.
    if (requester && w->owner != requester)
        throw std::domain_error("the window belongs to another process");
    if (args.contains("frame")) {
        const auto &f = args["frame"];
        w->x = f.at(0).get<double>();
        w->y = f.at(1).get<double>();
        w->width = f.at(2).get<double>();
        w->height = f.at(3).get<double>();
    }
    w->level = args.value("level", w->level);
    // Kept so that shownByOwner() runs only when the window turns visible, not on each update of
    // one that already was.
    const bool wasVisible = w->visible;
    w->visible = args.value("visible", w->visible);
    w->clickThrough = args.value("clickThrough", w->clickThrough);
    if (args.value("raise", false))
        w->order = windowOrder_++;
    windowArea_.applyOwnerFields(*w, args);
    if (w->visible && !wasVisible)
        windowArea_.shownByOwner(*w);
    windowArea_.refreshKey();
}

void Apps::closeWindow(pid_t requester, std::uint32_t id) {
    WindowEntry *w = window(id);
    if (!w)
        throw std::out_of_range("no such window");
    if (requester && w->owner != requester)
        throw std::domain_error("the window belongs to another process");
    std::erase_if(windows_, [&](const WindowEntry &x) { return x.id == id; });
}

void Apps::closeWindowsOf(pid_t owner) {
    std::erase_if(windows_, [&](const WindowEntry &w) { return w.owner == owner; });
}

nlohmann::json Apps::windowList(std::optional<pid_t> owner) const {
    std::vector<const WindowEntry *> sorted;
    for (const auto &w : windows_)
        if (!owner || w.owner == *owner)
            sorted.push_back(&w);
    // Topmost first: the higher level, then the later order. Level 3 comes before level 0 whatever
    // their orders, and of two windows at level 0, order 9 comes before order 4.
    std::sort(sorted.begin(), sorted.end(), [](const WindowEntry *a, const WindowEntry *b) {
        return a->level != b->level ? a->level > b->level : a->order > b->order;
    });
    nlohmann::json out = nlohmann::json::array();
    for (const auto *w : sorted) {
        bool hidden = false;
        for (const auto &a : apps_)
            if (a.pid == w->owner)
                hidden = a.hidden;
        out.push_back({{"windowId", w->id},
                       {"ownerPid", w->owner},
                       {"frame", {w->x, w->y, w->width, w->height}},
                       {"level", w->level},
                       {"visible", w->onScreen() && !hidden},
                       {"minimised", w->minimised},
                       {"clickThrough", w->clickThrough},
                       {"fullScreen", w->fullScreen},
                       {"title", w->title}});
    }
    return out;
}

// Finds the topmost window under the point, or null. Windows of a hidden application are passed
// over although their own state is unchanged, and with acceptsMouse so are click-through ones.
WindowEntry *Apps::windowAt(const Point &p, bool acceptsMouse) {
    WindowEntry *best = nullptr;
    for (auto &w : windows_) {
        AppEntry *a = byPid(w.owner);
        if (!w.onScreen() || (a && a->hidden) || !w.contains(p) || (acceptsMouse && w.clickThrough))
            continue;
        if (!best || w.level > best->level || (w.level == best->level && w.order > best->order))
            best = &w;
    }
    return best;
}

WindowEntry *Apps::keyWindow(pid_t pid) {
    WindowEntry *best = nullptr;
    for (auto &w : windows_) {
        if (w.owner != pid || !w.onScreen() || !w.canBecomeKey)
            continue;
        // Level 0 beats the other levels; within either group the later order wins and the levels
        // are not compared. So level 0 with order 3 beats level 5 with order 9.
        bool better = !best || (w.level == 0 && best->level != 0) ||
                      ((w.level == 0) == (best->level == 0) && w.order > best->order);
        if (better)
            best = &w;
    }
    return best;
}

// Takes no account of the application's own hidden flag; chooseNextFront() tests that separately.
bool Apps::hasVisibleWindows(pid_t pid) const {
    for (const auto &w : windows_)
        if (w.owner == pid && w.onScreen())
            return true;
    return false;
}

void Apps::raiseWindowsOf(pid_t pid) {
    std::vector<WindowEntry *> mine;
    for (auto &w : windows_)
        if (w.owner == pid)
            mine.push_back(&w);
    // Renumbered from the lowest up, so the windows keep their stacking among themselves: orders 4
    // and 9 become 12 and 13 when the counter stands at 12.
    std::sort(mine.begin(), mine.end(), [](auto *a, auto *b) { return a->order < b->order; });
    for (auto *w : mine)
        w->order = windowOrder_++;
}

} // namespace SimDesktop

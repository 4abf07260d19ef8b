/*
 * Answers accessibility requests on applications, windows and controls, either from the desktop's
 * own records or by asking the process that owns the element. A request is parsed and checked for
 * trust in call, routed in dispatch, and then goes to the owner through forwarding_ or to
 * performLocally, which may delay it before perform picks the handler for the kind of element.
 * Owners' replies come back through answered, so much of the work finishes in callbacks after the
 * first method has returned. Writes end in Windows, with animations_ and oldSizes_ carrying state
 * from one geometry write to the next. Finished calls are noted in journal_.
 */
#include "SimDesktop/Server/Accessibility/Accessibility.h"

#include "SimDesktop/Protocol/AXAnswerSize.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/Accessibility/AXForwarding.h"
#include "SimDesktop/Server/Accessibility/MenuBarAccessibility.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Displays.h"
#include "SimDesktop/Server/Model/Trust.h"
#include "SimDesktop/Server/Model/Windows.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace SimDesktop {

namespace AX = WindowWire::AXResult;

namespace {

bool listed(const nlohmann::json &policy, const char *key, const std::string &name) {
    // A missing key, or one that holds no array, counts as an empty list, so a policy need only
    // name what it changes.
    if (!policy.contains(key) || !policy[key].is_array())
        return false;
    return std::any_of(policy[key].begin(), policy[key].end(),
                       [&](const nlohmann::json &n) { return n == name; });
}

// A refusal is `true` (a plain failure) or the error number to answer.
int refusal(const nlohmann::json &policy, const char *key) {
    // Zero means no refusal, and the caller tests the result as a condition. So a missing key,
    // `false`, the integer 0 and a string all let the write through, while `true` gives
    // AX::Failure and any other integer is answered as it stands.
    if (!policy.contains(key))
        return 0;
    const auto &v = policy[key];
    if (v.is_boolean())
        return v.get<bool>() ? AX::Failure : 0;
    if (v.is_number_integer())
        return v.get<int>();
    return 0;
}

nlohmann::json writeNames(const nlohmann::json &writes) {
    nlohmann::json names = nlohmann::json::array();
    // The entries must be objects, since value() throws on other JSON types; call checks that for
    // the requests it builds.
    for (const nlohmann::json &write : writes)
        names.push_back(write.value("name", nlohmann::json()));
    return names;
}

} // namespace

const nlohmann::json &Accessibility::appPolicy(pid_t pid) const {
    // A static empty object lets the method return a reference for a process without a policy, and
    // looking one up adds no entry to appPolicies_.
    static const nlohmann::json none = nlohmann::json::object();
    auto it = appPolicies_.find(pid);
    return it == appPolicies_.end() ? none : it->second;
}

Accessibility::Accessibility(Loop &loop, Connections &connections, const SessionConfig &config, Apps &apps,
                             const Displays &displays, Trust &trust, Windows &windows)
    : loop_(loop), connections_(connections), config_(config), apps_(apps), displays_(displays),
      trust_(trust), windows_(windows), forwarding_(std::make_unique<AXForwarding>(loop, connections)) {}

// Defined here, where AXForwarding and MenuBarAccessibility are complete types, which deleting the
// objects held by forwarding_ and menuBar_ requires.
Accessibility::~Accessibility() = default;

// Until this has run, menuBar_ is null: application attributes fall through to the desktop's
// ordinary answers, and menu bar elements answer InvalidElement.
void Accessibility::serveMenuBar(StatusItems &items) {
    menuBar_ = std::make_unique<MenuBarAccessibility>(apps_, items);
}

// A malformed request throws, from at() or get() or the explicit checks, before anything is read,
// written or journaled. A well-formed one is answered through Reply, perhaps long after this
// method has returned.
void Accessibility::call(Connection &c, std::uint32_t id, const nlohmann::json &args) {
    Request r;
    r.pid = args.at("pid").get<pid_t>();
    // Zero stands for none: no window and no node is the application element, a window alone is
    // that window, and a node is a control inside.
    r.window = args.value("window", 0u);
    r.node = args.value("node", std::uint64_t{0});
    r.call = args.at("call").get<std::string>();
    if (r.call == "copyMany") {
        r.names = args.at("names").get<std::vector<std::string>>();
    } else if (r.call == "setMany") {
        r.writes = args.at("writes");
        // Made here in one turn, so only what the desktop keeps: an owner's own attributes are
        // written one message each.
        const bool desktops = r.writes.is_array() && !r.node &&
                              std::all_of(r.writes.begin(), r.writes.end(), [](const nlohmann::json &w) {
                                  return w.is_object() && w.contains("name") && w["name"].is_string() &&
                                         !WindowWire::forwardedOnDesktopElement(w["name"].get<std::string>());
                              });
        // One unfit write refuses the whole message before any is made. An empty array passes,
        // since all_of holds for no elements, and yields an empty list of errors.
        if (!desktops)
            throw std::invalid_argument("setMany writes are [{name, value}] of attributes the desktop keeps");
    } else if (r.call == "part") {
        r.held = args.at("held").get<std::uint64_t>();
        r.offset = args.at("offset").get<std::uint64_t>();
    } else {
        r.name = args.at("name").get<std::string>();
    }
    if (args.contains("value"))
        r.value = args["value"];
    // An unknown call has already gone through the last branch above, so without a name it throws
    // there and only with one does it get this message.
    if (r.call != "copy" && r.call != "copyMany" && r.call != "set" && r.call != "setMany" &&
        r.call != "action" && r.call != "part")
        throw std::invalid_argument("call must be copy, copyMany, set, setMany, action or part");
    // The token is kept instead of the connection, because the answer may come after the caller
    // has disconnected. Reply looks the connection up again and drops the answer when it is gone.
    const std::uint64_t token = c.token;
    Reply reply = [this, token, id](const nlohmann::json &answer) {
        if (Connection *again = connections_.connection(token))
            connections_.reply(*again, id, answer);
    };
    // The control socket is the session's owner and reads as the harness (the `ax` commands).
    if (c.role != Connection::Role::Control && !trust_.isTrusted(c.pid)) {
        // The refusal is journaled too, with the current time as its start, so its duration is
        // close to zero.
        record(r, c.pid, AX::APIDisabled, Event::now() / 1e9);
        reply(replyOf(r, {AX::APIDisabled, nullptr}));
        return;
    }
    // A request without a timeout passes 0 here, which dispatch replaces with the configured one.
    dispatch(r, c.pid, args.value("timeout", 0.0), std::move(reply));
}

void Accessibility::dispatch(const Request &r, pid_t caller, double timeout, Reply unbounded) {
    // Whatever an owner answered, or the desktop merged with it, the caller's answer is one frame.
    Reply reply = [unbounded = std::move(unbounded)](const nlohmann::json &answer) {
        unbounded(AXAnswerSize::bounded(answer));
    };
    // Written as !(timeout > 0) so that NaN is caught as well, which timeout <= 0 would let
    // through; isfinite then turns away infinity. Later code converts the timeout to whole
    // milliseconds and needs a finite, positive number.
    if (!(timeout > 0) || !std::isfinite(timeout))
        timeout = config_.json()["axMessagingTimeout"].get<double>();
    if (r.call == "part") {
        // The rest of a text its owner holds: the owner's alone to give, and no new call to journal.
        if (Connection *owner = treeOwner(r))
            forwarding_->send(*owner,
                              {{"window", r.window},
                               {"node", r.node},
                               {"call", r.call},
                               {"held", r.held},
                               {"offset", r.offset}},
                              timeout, std::move(reply));
        else
            reply({{"error", AX::CannotComplete}});
        return;
    }
    // While the keys hold the menu bar, the focus is the desktop's to tell, not the owner's.
    if (menuBar_ && !r.window && !r.node && r.call == "copy" &&
        menuBar_->answersForApplication(r.pid, r.name)) {
        performLocally(r, caller, timeout, Event::now() / 1e9, std::move(reply));
        return;
    }
    // The call is journaled when the owner's answer arrives, so the duration covers the whole
    // wait. An answer without an error counts as CannotComplete.
    if (Connection *owner = treeOwner(r)) {
        const double started = Event::now() / 1e9;
        forward(*owner, r, timeout, [this, r, caller, started, reply](const nlohmann::json &answer) {
            record(r, caller, answer.value("error", AX::CannotComplete), started);
            reply(answer);
        });
        return;
    }
    // treeOwner claims every request with a node, so one that gets here has no connected owner
    // serving a tree, or names a window that is not that owner's.
    if (r.node) {
        // Only an application that serves its tree hands out controls.
        reply(replyOf(r, {AX::InvalidElement, nullptr}));
        return;
    }
    const double started = Event::now() / 1e9;
    Connection *owner = apps_.connectionOf(r.pid);
    // With nobody to ask, because the process has no connection, does not confirm or is closing,
    // the records answer without a confirmation.
    if (!owner || !owner->confirmsAX || owner->closing) {
        performLocally(r, caller, timeout, started, std::move(reply));
        return;
    }
    // The owner is asked first; what it never confirmed is neither read nor written.
    nlohmann::json confirm = {{"window", r.window}, {"node", 0}, {"call", WindowWire::ConfirmCall}};
    // The owner may disconnect before it answers, so the callback gets its token and not the
    // pointer, which could dangle by then.
    const std::uint64_t ownerToken = owner->token;
    auto answered = [this, r, caller, timeout, started, reply, ownerToken](const nlohmann::json &answer) {
        // Only a yes is consent: a refusal, an error or silence from an owner still there is what the
        // caller gets, and nothing is read or written. An owner that went while asked never said yes
        // either: a write is refused as an unconfirmed one is; a read is left to the records, which
        // tell what is left of the element.
        int error = answer.value("error", AX::CannotComplete);
        if (!connections_.connection(ownerToken))
            error = r.call == "copy" || r.call == "copyMany" ? AX::Success : AX::CannotComplete;
        if (error != AX::Success) {
            record(r, caller, error, started);
            reply(replyOf(r, {error, nullptr}));
            return;
        }
        // Confirmation and answer share one timeout: of 1.5 seconds, an owner that took 1.0 to
        // confirm leaves 0.5 for the rest. The floor of one millisecond keeps the remainder
        // positive when the confirmation used it all up.
        const double left = timeout - (Event::now() / 1e9 - started);
        performLocally(r, caller, std::max(left, 0.001), started, reply);
    };
    forwarding_->send(*owner, confirm, timeout, std::move(answered));
}

// Null means that the desktop handles the request itself, be it with an answer or a refusal.
Connection *Accessibility::treeOwner(const Request &r) {
    // For copyMany one forwarded name is enough to involve the owner, and forward then splits the
    // list. An action is the owner's only when it is aimed at a node.
    const bool ownersOnly =
        r.node != 0 || r.call == "part" ||
        (r.call != "action" && (r.call == "copyMany" ? std::any_of(r.names.begin(), r.names.end(),
                                                                   WindowWire::forwardedOnDesktopElement)
                                                     : WindowWire::forwardedOnDesktopElement(r.name)));
    if (!ownersOnly)
        return nullptr;
    if (r.window && !r.node) {
        // A window that is gone, or no window of the owner, stays the desktop's to refuse.
        const WindowEntry *w = apps_.window(r.window);
        if (!w || w->owner != r.pid)
            return nullptr;
    }
    // The owner must be connected, serve a tree and not be closing; a connection on its way out is
    // treated like none.
    Connection *owner = apps_.connectionOf(r.pid);
    return owner && owner->servesTree && !owner->closing ? owner : nullptr;
}

// A several-attributes call on an application or window element is split: the desktop answers
// what it keeps, the owner the rest, and the caller gets one answer in the order it asked.
void Accessibility::forward(Connection &owner, const Request &r, double timeout, Reply reply) {
    nlohmann::json request = {{"window", r.window}, {"node", r.node}, {"call", r.call}};
    if (!r.value.is_null())
        request["value"] = r.value;
    // A single attribute, or any call on a control, goes to the owner whole, since the desktop
    // keeps no attributes of controls to merge in.
    if (r.call != "copyMany" || r.node) {
        if (r.call == "copyMany")
            request["names"] = r.names;
        else
            request["name"] = r.name;
        forwarding_->send(owner, request, timeout, std::move(reply));
        return;
    }
    // values has one slot for each name asked, and theirs holds the positions left for the owner.
    // With names A, B, C, D of which B and D are forwarded, theirs is [1, 3], the owner is sent
    // [B, D], and its second value lands in slot 3.
    nlohmann::json values = nlohmann::json::array();
    std::vector<std::size_t> theirs;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        Request single = r;
        // Each name becomes a plain copy; left as copyMany, perform would go into performMany and
        // run through the whole list again.
        single.call = "copy";
        single.name = r.names[i];
        if (WindowWire::forwardedOnDesktopElement(single.name)) {
            theirs.push_back(i);
            names.push_back(single.name);
            values.push_back(nullptr);
        } else {
            values.push_back(replyOf(single, perform(single)));
        }
    }
    request["names"] = names;
    forwarding_->send(owner, request, timeout, [values, theirs, reply](const nlohmann::json &answer) mutable {
        const nlohmann::json none = {{"error", answer.value("error", AX::CannotComplete)}};
        // The owner's values are matched to names by position alone, so a list of another length
        // cannot be assigned and none of it is used. Each of the owner's slots then gets the
        // answer's error, while the desktop's slots keep their values.
        const bool whole = answer.contains("values") && answer["values"].is_array() &&
                           answer["values"].size() == theirs.size();
        for (std::size_t k = 0; k < theirs.size(); ++k)
            values[theirs[k]] = whole ? answer["values"][k] : none;
        reply({{"error", AX::Success}, {"values", values}});
    });
}

nlohmann::json Accessibility::replyOf(const Request &r, const Outcome &o) const {
    nlohmann::json reply = {{"error", o.error}};
    // A null value is left out, so a plain failure is just {error}. A list goes under "values"
    // only when a copyMany or setMany succeeded.
    if (!o.value.is_null())
        reply[(r.call == "copyMany" || r.call == "setMany") && o.error == AX::Success ? "values" : "value"] =
            o.value;
    return reply;
}

void Accessibility::performLocally(const Request &r, pid_t caller, double timeout, double started,
                                   Reply reply) {
    // An owner that answers late: from its window's policy, else its app's.
    int lateMs = appPolicy(r.pid).value("lateMs", 0);
    // Pseudo-elements have no window record and keep the application's delay. A window's own
    // lateMs replaces it, and without one the application's stays.
    if (r.window && !(r.window & WindowWire::PseudoElementBit))
        if (WindowEntry *w = apps_.window(r.window))
            lateMs = w->axPolicy.value("lateMs", lateMs);
    if (lateMs <= 0) {
        // Without a delay the reply runs before this method returns.
        Outcome o = perform(r);
        record(r, caller, o.error, started);
        reply(replyOf(r, o));
        return;
    }
    // Rounded up, so that a timeout of 0.0004 seconds becomes 1 ms and not 0.
    const auto timeoutMs = static_cast<long>(std::ceil(timeout * 1000));
    // With lateMs 2000 and a timeout of 1.5 seconds, the caller gets CannotComplete at 1500 ms and
    // the request is performed at 2000 ms, so a write still takes effect after its caller was told
    // it failed. A delay equal to the timeout is still answered.
    if (lateMs > timeoutMs) {
        // The caller stops waiting; the owner still handles the message when it gets to it.
        loop_.after(std::chrono::milliseconds(timeoutMs), [this, r, caller, started, reply] {
            record(r, caller, AX::CannotComplete, started);
            reply(replyOf(r, {AX::CannotComplete, nullptr}));
        });
        loop_.after(std::chrono::milliseconds(lateMs), [this, r] { perform(r); });
        return;
    }
    // The request is performed when the timer fires, so a read tells the state at that moment and
    // not at the time of the call.
    loop_.after(std::chrono::milliseconds(lateMs), [this, r, caller, started, reply] {
        Outcome o = perform(r);
        record(r, caller, o.error, started);
        reply(replyOf(r, o));
    });
}

void Accessibility::answered(const Connection &c, const nlohmann::json &args) {
    forwarding_->answer(c, args);
}

void Accessibility::ownerGone(std::uint64_t token) {
    forwarding_->ownerGone(token);
}

void Accessibility::record(const Request &r, pid_t caller, int error, double started) {
    constexpr std::size_t Limit = 10000;
    // At 10000 entries the oldest 1000 go at once, so the journal never grows past 10000 and is
    // trimmed once in a thousand calls, not at each one.
    if (journal_.size() >= Limit)
        journal_.erase(journal_.begin(), journal_.begin() + Limit / 10);
    journal_.push_back({{"call", r.call},
                        {"name", r.call == "copyMany"  ? nlohmann::json(r.names)
                                 : r.call == "setMany" ? writeNames(r.writes)
                                                       : nlohmann::json(r.name)},
                        {"pid", r.pid},
                        {"window", r.window},
                        {"caller", caller},
                        {"result", error},
                        {"duration", Event::now() / 1e9 - started}});
    if (r.node)
        journal_.back()["node"] = r.node;
}

// The error of an element that is no element (any more), before any attribute is asked.
int Accessibility::invalid(const Request &r) {
    // When the process is unknown, the error depends on what was addressed: a window of it is an
    // invalid element, the application itself cannot complete.
    if (!apps_.byPid(r.pid))
        return r.window ? AX::InvalidElement : AX::CannotComplete;
    // A pseudo-element has no window record to check; pseudoElement decides what it answers.
    if (!r.window || (r.window & WindowWire::PseudoElementBit))
        return AX::Success;
    const WindowEntry *w = apps_.window(r.window);
    // A window that exists but belongs to another process is refused just like one that is gone.
    return w && w->owner == r.pid ? AX::Success : AX::InvalidElement;
}

Accessibility::Outcome Accessibility::perform(const Request &r) {
    // This must come first: application and window dereference the records of the process and the
    // window without a check of their own. The test relies on AX::Success being zero.
    if (int error = invalid(r))
        return {error, nullptr};
    if (r.call == "copyMany")
        return performMany(r);
    if (r.call == "setMany")
        return performWrites(r);
    if (!r.window)
        return application(r);
    if (r.window & WindowWire::PseudoElementBit)
        return pseudoElement(r);
    return window(r, *apps_.window(r.window));
}

// A gone element fails the whole call, as the interface's multiple-values call does.
Accessibility::Outcome Accessibility::performMany(const Request &r) {
    nlohmann::json values = nlohmann::json::array();
    for (const std::string &name : r.names) {
        Request single = r;
        single.call = "copy";
        single.name = name;
        // A name that fails puts its error in its own slot, and the call as a whole still
        // succeeds.
        values.push_back(replyOf(single, perform(single)));
    }
    return {AX::Success, values};
}

// In one turn, so the owner hears once, of where the writes left its windows; the first write
// that fails ends the message.
Accessibility::Outcome Accessibility::performWrites(const Request &r) {
    // The hold needs a name to last until the method returns; a temporary would be destroyed at
    // the end of this statement, before the first write.
    const Windows::OwnerNoticeHold held = windows_.holdOwnerNotices();
    nlohmann::json errors = nlohmann::json::array();
    for (const nlohmann::json &write : r.writes) {
        Request single = r;
        single.call = "set";
        single.writes = nullptr;
        single.name = write.at("name").get<std::string>();
        single.value = write.value("value", nlohmann::json());
        const int error = perform(single).error;
        // One error is kept for each write tried, so the list shows where the message stopped. If
        // the second of three writes fails, it has two entries and the third write was never made.
        errors.push_back(error);
        if (error != AX::Success)
            break;
    }
    return {AX::Success, errors};
}

Accessibility::Outcome Accessibility::application(const Request &r) {
    const nlohmann::json &policy = appPolicy(r.pid);
    Apps &apps = apps_;
    if (r.call == "action")
        return {AX::ActionUnsupported, nullptr};
    // The policy is asked before the real attributes, so it can hide or spoil ones that would
    // otherwise answer. "unsupported" covers reads and writes, the two lists after it only reads.
    if (listed(policy, "unsupported", r.name))
        return {AX::AttributeUnsupported, nullptr};
    if (r.call == "copy" && listed(policy, "unreadable", r.name))
        return {AX::CannotComplete, nullptr};
    if (r.call == "copy" && listed(policy, "nonValue", r.name))
        return {AX::Success, WindowWire::numberValue(0)};
    if (r.name == "AXEnhancedUserInterface") {
        // The flag is kept for each process, and the first read of one never written adds an entry
        // holding false.
        if (r.call == "copy")
            return {AX::Success, WindowWire::boolValue(enhanced_[r.pid])};
        if (!r.value.is_object() || !r.value.contains("bool") || !r.value["bool"].is_boolean())
            return {AX::IllegalArgument, nullptr};
        enhanced_[r.pid] = r.value["bool"].get<bool>();
        return {AX::Success, nullptr};
    }
    // The flag above is the one application attribute that can be written; everything below
    // handles reads only.
    if (r.call == "set")
        return {AX::AttributeUnsupported, nullptr};
    if (r.name == "AXRole")
        return {AX::Success, WindowWire::stringValue("AXApplication")};
    if (r.name == "AXTitle")
        return {AX::Success, WindowWire::stringValue(apps.byPid(r.pid)->localizedName)};
    if (menuBar_ && menuBar_->answersForApplication(r.pid, r.name)) {
        const auto [error, value] = menuBar_->application(r.pid, r.name);
        return {error, value};
    }
    if (r.name == "AXFocusedWindow" || r.name == "AXMainWindow") {
        if (WindowEntry *w = focusedOrMain(r.pid, r.name == "AXMainWindow"))
            return {AX::Success, WindowWire::elementValue(r.pid, w->id)};
        return {AX::NoValue, nullptr};
    }
    if (r.name == "AXWindows") {
        nlohmann::json items = nlohmann::json::array();
        int scrollAreas = policy.value("scrollAreas", 0);
        for (int i = 0; i < std::clamp(scrollAreas, 0, 16); ++i)
            items.push_back(
                WindowWire::elementRef(r.pid, WindowWire::PseudoElementBit | static_cast<std::uint32_t>(i)));
        // The desktop's own windows are no windows of the app.
        for (WindowEntry *w : windows_.windowsOf(r.pid))
            if (!Windows::isDesktopElement(*w))
                items.push_back(WindowWire::elementRef(r.pid, w->id));
        return {AX::Success, {{"elements", items}}};
    }
    return {AX::AttributeUnsupported, nullptr};
}

// The front-most on-screen window that can take the role; with none on screen, the one that had
// it before it was minimised stays focused and main, as on the real system.
WindowEntry *Accessibility::focusedOrMain(pid_t pid, bool main) {
    WindowEntry *minimised = nullptr;
    for (WindowEntry *w : windows_.windowsOf(pid)) {
        if (!(main ? w->canBecomeMain : w->canBecomeKey))
            continue;
        if (w->onScreen())
            return w;
        // The first minimised candidate is only remembered and the loop goes on, because an
        // on-screen window further back still wins. With neither, the result is null.
        if (!minimised && w->visible && w->minimised)
            minimised = w;
    }
    return minimised;
}

Accessibility::Outcome Accessibility::pseudoElement(const Request &r) {
    // Menu bar ids carry the same bit, so they must be sorted out first. What remains is a scroll
    // area, which answers its role and nothing else.
    if (MenuBarAccessibility::owns(r.window)) {
        if (!menuBar_)
            return {AX::InvalidElement, nullptr};
        const auto [error, value] = menuBar_->element(r.pid, r.window, r.call, r.name);
        return {error, value};
    }
    if (r.call == "copy" && r.name == "AXRole")
        return {AX::Success, WindowWire::stringValue("AXScrollArea")};
    return {r.call == "action" ? AX::ActionUnsupported : AX::AttributeUnsupported, nullptr};
}

Accessibility::Outcome Accessibility::window(const Request &r, WindowEntry &w) {
    const nlohmann::json &policy = w.axPolicy;
    if (r.call == "action") {
        if (r.name != "AXRaise")
            return {AX::ActionUnsupported, nullptr};
        windows_.raise(w);
        return {AX::Success, nullptr};
    }
    const bool fullScreenAbsent = policy.value("fullScreenAttribute", std::string()) == "absent";
    if (listed(policy, "unsupported", r.name) || (r.name == "AXFullScreen" && fullScreenAbsent))
        return {AX::AttributeUnsupported, nullptr};
    // Writes leave here, so the policy lists below affect reads only; "unsupported" above stops
    // both.
    if (r.call == "set")
        return write(w, r.name, r.value);
    if (listed(policy, "unreadable", r.name))
        return {AX::CannotComplete, nullptr};
    if (listed(policy, "nonValue", r.name))
        return {AX::Success, WindowWire::numberValue(0)};
    // A value of the other geometric type: a size where a point is expected, and back.
    const Windows::WholeFrame whole = Windows::wholeFrame(w);
    // A window at 10, 40 thus answers AXPosition with a size of 10 by 40.
    if (listed(policy, "wrongType", r.name) && (r.name == "AXPosition" || r.name == "AXSize"))
        return {AX::Success, r.name == "AXPosition" ? WindowWire::sizeValue(whole.x, whole.y)
                                                    : WindowWire::pointValue(whole.width, whole.height)};
    // The owner may say what the window is to a screen reader (an open menu's window reads as
    // the menu): another role, and then no window's subrole.
    const std::string role = policy.contains("role") && policy["role"].is_string()
                                 ? policy["role"].get<std::string>()
                                 : std::string("AXWindow");
    if (r.name == "AXRole")
        return {AX::Success, WindowWire::stringValue(role)};
    if (r.name == "AXSubrole" && role != "AXWindow")
        return {AX::AttributeUnsupported, nullptr};
    if (r.name == "AXSubrole")
        return {AX::Success,
                WindowWire::stringValue(w.parentRelation == "sheet" ? "AXSheet" : "AXStandardWindow")};
    if (r.name == "AXTitle")
        return w.title.empty() ? Outcome{AX::NoValue, nullptr}
                               : Outcome{AX::Success, WindowWire::stringValue(w.title)};
    if (r.name == "AXPosition")
        return {AX::Success, WindowWire::pointValue(whole.x, whole.y)};
    if (r.name == "AXSize")
        return {AX::Success, WindowWire::sizeValue(whole.width, whole.height)};
    if (r.name == "AXMinimized")
        return {AX::Success, WindowWire::boolValue(w.minimised)};
    if (r.name == "AXFullScreen")
        return {AX::Success, WindowWire::boolValue(w.fullScreen)};
    if (r.name == "AXFocused" || r.name == "AXMain") {
        Apps &apps = apps_;
        // The key window of the application decides both attributes, and focusedOrMain is the
        // fallback when there is none. AXMain can be true in a background application, while
        // AXFocused also needs the application to be in front.
        WindowEntry *key = apps.keyWindow(w.owner);
        if (!key)
            key = focusedOrMain(w.owner, r.name == "AXMain");
        return {AX::Success,
                WindowWire::boolValue(key == &w && (r.name == "AXMain" || apps.front() == w.owner))};
    }
    return {AX::AttributeUnsupported, nullptr};
}

// Gives the content frame the window is heading for, not the one it shows in the middle of an
// animation. If a window is passing x 100 on its way to 300, an AXSize write then starts from 300
// and does not cut the move short.
void Accessibility::intended(const WindowEntry &w, double f[4]) const {
    if (auto it = animations_.find(w.id); it != animations_.end()) {
        std::copy(it->second.target, it->second.target + 4, f);
        return;
    }
    f[0] = w.x, f[1] = w.y, f[2] = w.width, f[3] = w.height;
}

Accessibility::Outcome Accessibility::write(WindowEntry &w, const std::string &name,
                                            const nlohmann::json &value) {
    const nlohmann::json &policy = w.axPolicy;
    if (name == "AXMinimized" || name == "AXFullScreen" || name == "AXMain") {
        if (!value.is_object() || !value.contains("bool") || !value["bool"].is_boolean())
            return {AX::IllegalArgument, nullptr};
        bool on = value["bool"].get<bool>();
        if (name == "AXMain") {
            // Writing false succeeds and changes nothing; a window stops being main only when
            // another takes over.
            if (on)
                windows_.raise(w);
            return {AX::Success, nullptr};
        }
        if (name == "AXFullScreen") {
            windows_.applyOwnerFields(w, {{"fullScreen", on}});
            windows_.notifyOwner(w, "ax", name);
            return {AX::Success, nullptr};
        }
        // Each direction has its own policy key, so a window may refuse to be minimised and still
        // let itself be restored.
        if (int refused = refusal(policy, on ? "refuseMinimise" : "refuseRestore"))
            return {refused, nullptr};
        windows_.setMinimised(w, on, "ax");
        return {AX::Success, nullptr};
    }
    // Written as the whole window, title bar included, as others see it; the record keeps content.
    const double inset = Windows::titleBarInset(w);
    double f[4];
    intended(w, f);
    // With an inset of 28, content at y 100 and 400 high becomes a whole window at y 72 and 428
    // high. place turns it back before moving, and keeps the content height at zero or more when
    // the outer height is less than the title bar.
    f[1] -= inset, f[3] += inset;
    const auto place = [&](const double outer[4]) {
        const double content[4] = {outer[0], outer[1] + inset, outer[2], std::max(outer[3] - inset, 0.0)};
        moveTo(w, content, name);
    };
    double a = 0, b = 0;
    if (name == "AXPosition") {
        if (!WindowWire::numberPair(value, "point", a, b))
            return {AX::IllegalArgument, nullptr};
        f[0] = a, f[1] = b;
        if (auto it = oldSizes_.find(w.id); it != oldSizes_.end()) {
            // The app still believes in its old size and keeps that inside the visible frame.
            const auto displays = displays_.list();
            if (!displays.empty()) {
                // The first display's visible frame serves when the point asked for lies on no
                // display. Right and bottom edges are exclusive, so a point on the border of two
                // adjacent displays belongs to only one.
                nlohmann::json v = displays[0]["cgVisibleFrame"];
                for (const auto &d : displays) {
                    const auto &df = d["cgFrame"];
                    if (a >= df[0].get<double>() && a < df[0].get<double>() + df[2].get<double>() &&
                        b >= df[1].get<double>() && b < df[1].get<double>() + df[3].get<double>())
                        v = d["cgVisibleFrame"];
                }
                double vx = v[0], vy = v[1], vw = v[2], vh = v[3];
                // With a visible frame from 0 to 1000 and an old width of 800, a request for x 500
                // gives min(500, 200), so 200. The lower bound is applied last, so an old width of
                // 1200 gives 0 and not -200.
                f[0] = std::max(vx, std::min(f[0], vx + vw - it->second.first));
                f[1] = std::max(vy, std::min(f[1], vy + vh - it->second.second));
            }
            // The old size counts for one position write only; the next one is placed as asked.
            oldSizes_.erase(it);
        }
        place(f);
        return {AX::Success, nullptr};
    }
    if (name == "AXSize") {
        if (!WindowWire::numberPair(value, "size", a, b) || a < 0 || b < 0)
            return {AX::IllegalArgument, nullptr};
        // The limits apply to the content, so the title bar is taken off before clamping and added
        // again after it.
        double content = std::max(b - inset, 0.0);
        windows_.clampSize(w, a, content, true);
        b = content + inset;
        // Compared after clamping, so a request that ends at the size the window already has
        // neither remembers an old size nor triggers the shift.
        const bool changed = a != f[2] || b != f[3];
        if (changed && policy.value("clampToOldSize", false))
            oldSizes_[w.id] = {f[2], f[3]};
        f[2] = a, f[3] = b;
        place(f);
        double dx = 0, dy = 0;
        if (changed && policy.contains("shiftAfterResize") && policy["shiftAfterResize"].is_object()) {
            dx = policy["shiftAfterResize"].value("dx", 0.0);
            dy = policy["shiftAfterResize"].value("dy", 0.0);
        }
        // The shift is a move of its own after the resize. Without animation the window gets two
        // frames in turn; with it, the second move cancels the timers of the first and heads for
        // the shifted place.
        if (dx != 0 || dy != 0) {
            f[0] += dx, f[1] += dy;
            place(f);
        }
        return {AX::Success, nullptr};
    }
    return {AX::AttributeUnsupported, nullptr};
}

void Accessibility::moveTo(WindowEntry &w, const double f[4], const std::string &attribute) {
    int ms = w.axPolicy.value("animationMs", 0);
    auto it = animations_.find(w.id);
    // The timers of an earlier move must be cancelled first. Left running, they would pull the
    // window back towards the old target, and the last of them would erase the new move's record.
    if (it != animations_.end()) {
        for (auto t : it->second.timers)
            loop_.cancel(t);
        animations_.erase(it);
    }
    if (ms <= 0) {
        windows_.setFrame(w, f[0], f[1], f[2], f[3], "ax", attribute);
        return;
    }
    // Three steps from where the window is now; the last one lands on the target.
    Animation &anim = animations_[w.id];
    // intended reads this target while the steps are running.
    std::copy(f, f + 4, anim.target);
    const double from[4] = {w.x, w.y, w.width, w.height};
    const std::uint32_t id = w.id;
    constexpr int Steps = 3;
    for (int i = 1; i <= Steps; ++i) {
        double t = static_cast<double>(i) / Steps;
        // From x 0 to 100 with animationMs 300, the window is at 33 after 100 ms and at 67 after
        // 200 ms. The last step takes the target itself, unrounded, so fractions in the request
        // survive.
        double step[4];
        for (int k = 0; k < 4; ++k)
            step[k] = std::round(from[k] + (f[k] - from[k]) * t);
        if (i == Steps)
            std::copy(f, f + 4, step);
        std::vector<double> frame(step, step + 4);
        anim.timers.push_back(
            loop_.after(std::chrono::milliseconds(ms * i / Steps), [this, id, frame, i, attribute] {
                // The window is looked up again by id, since it may have closed between steps. The
                // record is erased at the last step even then, so it does not outlive the window.
                WindowEntry *target = apps_.window(id);
                if (i == Steps)
                    animations_.erase(id);
                if (target)
                    windows_.setFrame(*target, frame[0], frame[1], frame[2], frame[3], "ax", attribute);
            }));
    }
}

} // namespace SimDesktop

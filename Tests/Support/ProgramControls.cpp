/*
 * Drives another program's controls by sending `ax` command lines over the session's control
 * socket and picking nodes out of the JSON that comes back. Everything goes through `run`, which
 * lets `SimDesktop::ClientError` escape; actions and writes add `runForError`, which turns that
 * exception into an error number. Nothing is cached: a method that takes an identifier has it
 * looked up again, so two calls in a row may see different states of the program. Methods that
 * take a node use only its `element` handle, so the other fields of a node kept by a test may be
 * stale.
 */
#include "Support/ProgramControls.h"

#include "Support/WaitFor.h"

#include "Platform/AXElement.h"
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/Frame.h"

#include <cmath>
#include <cstdlib>

namespace TestSupport {

namespace {

// A walk of a large window makes many round trips into the program; the control tool's usual
// 2 s would cut one short under load.
constexpr std::chrono::seconds ControlDeadline{15};

// Tests a node before its children, so `out` is in tree order. A node that fails the predicate
// still has its children visited: if only buttons are wanted from a window holding a group holding
// a button, the window and the group are passed over and the button is appended.
void flatten(const nlohmann::json &node, nlohmann::json &out,
             const std::function<bool(const nlohmann::json &)> &predicate) {
    // The children are erased from a copy because the loop below still needs them in `node`.
    // Without the erase, each match would carry its whole subtree into `out`.
    nlohmann::json alone = node;
    alone.erase("children");
    if (predicate(alone))
        out.push_back(alone);
    // A leaf without a `children` key falls back to an empty array, which ends the recursion.
    for (const auto &child : node.value("children", nlohmann::json::array()))
        flatten(child, out, predicate);
}

} // namespace

// Only the socket path is taken from `session`, which is not kept. The pid is stored as text
// because it goes into the command lines as an argument.
ProgramControls::ProgramControls(PrivateSession &session, pid_t pid) : pid_(std::to_string(pid)) {
    SimDesktop::Client::Options options;
    options.socketPath = session.server().controlSocketPath();
    options.role = SimDesktop::Role::Control;
    options.autoStart = false;
    options.deadline = ControlDeadline;
    client_ = std::make_unique<SimDesktop::Client>(options);
}

// Defined here, where `Client.h` is included, since `unique_ptr` can delete only a complete
// `Client`.
ProgramControls::~ProgramControls() = default;

nlohmann::json ProgramControls::run(const std::vector<std::string> &argv) {
    return client_->control(argv);
}

nlohmann::json ProgramControls::tree() {
    return run({"ax", "tree", pid_});
}

// Fetches the whole tree on each call and filters it on this side. `out` starts as an array so
// that no match gives `[]` and not null.
nlohmann::json ProgramControls::findAll(const std::function<bool(const nlohmann::json &)> &predicate) {
    nlohmann::json out = nlohmann::json::array();
    flatten(tree(), out, predicate);
    return out;
}

std::optional<nlohmann::json> ProgramControls::find(const std::string &identifier) {
    const nlohmann::json found = run({"ax", "find", pid_, "--id", identifier});
    // Emptiness has to be ruled out first: indexing a const JSON array past its end is undefined.
    return found.empty() ? std::nullopt : std::optional<nlohmann::json>(found[0]);
}

std::optional<nlohmann::json> ProgramControls::findTitled(const std::string &title) {
    const nlohmann::json found = run({"ax", "find", pid_, "--title", title});
    return found.empty() ? std::nullopt : std::optional<nlohmann::json>(found[0]);
}

// Two cases give null: a read that throws `ClientError`, and an answer without a `value` key.
nlohmann::json ProgramControls::focusedElement() {
    try {
        // "0:0" is the application itself.
        return run({"ax", "get", pid_, "--element", "0:0", "AXFocusedUIElement"})
            .value("value", nlohmann::json());
    } catch (const SimDesktop::ClientError &) {
        return nullptr; // no value: nothing has the focus
    }
}

std::optional<nlohmann::json> ProgramControls::focused() {
    const nlohmann::json element = focusedElement();
    // Leaving here on null also keeps the comparison below honest: a tree node without an
    // `element` reads as null there and would otherwise match.
    if (element.is_null())
        return std::nullopt;
    // The tree is a second request, made after the handle was read. If the focused control has
    // gone by then, no node matches and the result is none.
    const nlohmann::json found = findAll(
        [&](const nlohmann::json &node) { return node.value("element", nlohmann::json()) == element; });
    return found.empty() ? std::nullopt : std::optional<nlohmann::json>(found[0]);
}

bool ProgramControls::waitFor(const std::string &identifier, std::chrono::milliseconds timeout) {
    return waitUntil(
        identifier, [](const nlohmann::json &) { return true; }, timeout);
}

// Looks the control up anew on each poll, every 50 ms, so the predicate sees its present state. A
// control that is not there yet counts as not ready, not as a failure.
bool ProgramControls::waitUntil(const std::string &identifier,
                                const std::function<bool(const nlohmann::json &)> &predicate,
                                std::chrono::milliseconds timeout) {
    // The qualification is needed: inside the class, the member `waitFor` hides the free function
    // of that name.
    return TestSupport::waitFor(
        [&] {
            const auto node = find(identifier);
            return node && predicate(*node);
        },
        timeout, std::chrono::milliseconds(50));
}

std::string ProgramControls::value(const std::string &identifier) {
    const auto node = find(identifier);
    if (!node || !node->contains("value"))
        return {};
    const nlohmann::json &v = (*node)["value"];
    // A string is returned bare; `dump` would put it in quotes.
    if (v.is_string())
        return v.get<std::string>();
    // Values travel as doubles; a switch's 1 reads as "1", as the system shows it.
    if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>() &&
        std::abs(v.get<double>()) < 1e15)
        return std::to_string(static_cast<long long>(v.get<double>()));
    // Left for Booleans (`true`), fractions (0.5 gives "0.5"), integers not stored as doubles, and
    // doubles from 1e15 up, which the bound above keeps away from the cast to `long long`. A whole
    // double such as 3.0 must not get here, since `dump` would write "3.0".
    return v.dump();
}

std::string ProgramControls::title(const std::string &identifier) {
    const auto node = find(identifier);
    return node ? node->value("title", std::string()) : std::string();
}

// A control whose node has no `enabled` key counts as disabled, just as a missing one does.
bool ProgramControls::enabled(const std::string &identifier) {
    const auto node = find(identifier);
    return node && node->value("enabled", false);
}

std::optional<ProgramControls::Point> ProgramControls::centre(const std::string &identifier) {
    const auto node = find(identifier);
    if (!node || !node->contains("frame"))
        return std::nullopt;
    const nlohmann::json &f = (*node)["frame"];
    // Origin plus half the size, unrounded: x 100 with width 25 gives 112.5.
    return Point{f["x"].get<double>() + f["width"].get<double>() / 2,
                 f["y"].get<double>() + f["height"].get<double>() / 2};
}

// The tool fails an Accessibility error with its number first ("-25204 kAXErrorCannotComplete").
int ProgramControls::runForError(const std::vector<std::string> &argv) {
    try {
        run(argv);
        return 0;
    } catch (const SimDesktop::ClientError &e) {
        // A control that is not there (never shown, or gone since it was looked for) answers as an
        // element that no longer exists, so a test can tell it from a refused action.
        if (e.kind() == SimDesktop::ClientError::Kind::Refused && e.code() == SimDesktop::ErrorCode::NotFound)
            return static_cast<int>(Platform::AXError::invalidUIElement);
        // `strtol` stops at the first character that is not part of the number, so "-25204
        // kAXErrorCannotComplete" gives -25204 with `end` at the space.
        char *end = nullptr;
        const long error = std::strtol(e.what(), &end, 10);
        // Nothing was parsed, so the message carries no system error number. The exception goes on
        // to the caller, because the 0 from `strtol` would read as success.
        if (end == e.what())
            throw;
        return static_cast<int>(error);
    }
}

int ProgramControls::press(const std::string &identifier) {
    return runForError({"ax", "press", pid_, "--id", identifier});
}

int ProgramControls::perform(const std::string &identifier, const std::string &action) {
    return runForError({"ax", "action", pid_, "--id", identifier, action});
}

int ProgramControls::setValue(const std::string &identifier, const nlohmann::json &value) {
    return setAttribute(identifier, "AXValue", value);
}

int ProgramControls::setAttribute(const std::string &identifier, const std::string &attribute,
                                  const nlohmann::json &value) {
    // The value travels as JSON text, which keeps types apart: the string "1" is sent with its
    // quotes, the number 1 without.
    return runForError({"ax", "set", pid_, "--id", identifier, attribute, value.dump()});
}

int ProgramControls::pressNode(const nlohmann::json &node) {
    return performOnNode(node, "AXPress");
}

int ProgramControls::performOnNode(const nlohmann::json &node, const std::string &action) {
    return runForError({"ax", "action", pid_, "--element", node.value("element", std::string()), action});
}

// Null stands both for a read that failed and for an answer without a value. `readError` makes the
// same request when the error number matters.
nlohmann::json ProgramControls::attribute(const nlohmann::json &node, const std::string &name) {
    try {
        return run({"ax", "get", pid_, "--element", node.value("element", std::string()), name})
            .value("value", nlohmann::json());
    } catch (const SimDesktop::ClientError &) {
        return nullptr;
    }
}

int ProgramControls::readError(const nlohmann::json &node, const std::string &name) {
    return runForError({"ax", "get", pid_, "--element", node.value("element", std::string()), name});
}

std::optional<nlohmann::json> ProgramControls::focusedControl() {
    const nlohmann::json element = focusedElement();
    if (!element.is_string())
        return std::nullopt;
    // The handle is all that `attribute` needs from a node. Attributes that answer null get no
    // key, so callers must allow for absent ones.
    nlohmann::json node = {{"element", element}};
    // One request per attribute, so five after the one for the handle, however large the window
    // is. They all go to the same handle, so a focus that moves meanwhile does not mix two
    // controls.
    for (const auto &[name, key] :
         {std::pair{"AXRole", "role"}, std::pair{"AXSubrole", "subrole"}, std::pair{"AXTitle", "title"},
          std::pair{"AXValue", "value"}, std::pair{"AXSelected", "selected"}}) {
        const nlohmann::json value = attribute(node, name);
        if (!value.is_null())
            node[key] = value;
    }
    return node;
}

int ProgramControls::setOnNode(const nlohmann::json &node, const std::string &name,
                               const nlohmann::json &value) {
    return runForError(
        {"ax", "set", pid_, "--element", node.value("element", std::string()), name, value.dump()});
}

} // namespace TestSupport

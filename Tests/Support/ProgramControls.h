#pragma once

#include "Support/PrivateSession.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace TestSupport {

// Another program's controls as a test reads and presses them: through its own Accessibility
// tree, as another process of the session sees it (the control tool's `ax` commands). Nodes are
// the tool's: {element, role, subrole?, identifier?, title?, description?, value?, selected?,
// enabled?, frame? {x, y, width, height} in screen points, children}. Lookups take the first visible
// control in tree order; one that is not there fails the test's expectation, not the process.
class ProgramControls {
public:
    ProgramControls(PrivateSession &session, pid_t pid);
    ~ProgramControls();

    nlohmann::json tree();
    std::optional<nlohmann::json> find(const std::string &identifier);
    std::optional<nlohmann::json> findTitled(const std::string &title);
    // Every node (children left out) for which `predicate` holds, in tree order.
    nlohmann::json findAll(const std::function<bool(const nlohmann::json &node)> &predicate);

    // The control with the keyboard focus (the application's AXFocusedUIElement), children left
    // out; none while no control of the program has it.
    std::optional<nlohmann::json> focused();

    bool waitFor(const std::string &identifier, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitUntil(const std::string &identifier,
                   const std::function<bool(const nlohmann::json &node)> &predicate,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The control's AXValue as text (a whole number without fraction, a Boolean as JSON), its
    // AXTitle, AXEnabled;
    // empty / false when it is not there.
    std::string value(const std::string &identifier);
    std::string title(const std::string &identifier);
    bool enabled(const std::string &identifier);
    struct Point {
        double x = 0, y = 0;
    };
    // The centre of its frame, for a posted click.
    std::optional<Point> centre(const std::string &identifier);

    // AXPress, another named action ("AXIncrement"), an AXValue write and a write of any other
    // attribute ("AXFocused", true): the system's error number (0 on success; −25202 when no
    // control has that identifier).
    int press(const std::string &identifier);
    int perform(const std::string &identifier, const std::string &action);
    int setValue(const std::string &identifier, const nlohmann::json &value);
    int setAttribute(const std::string &identifier, const std::string &attribute,
                     const nlohmann::json &value);
    // AXPress or another action on a node found by other means (by its `element` handle), and one
    // of its attributes (null when it answers none).
    int pressNode(const nlohmann::json &node);
    int performOnNode(const nlohmann::json &node, const std::string &action);
    nlohmann::json attribute(const nlohmann::json &node, const std::string &name);
    // The system's error number a read of that attribute answers (0 when it answers a value).
    int readError(const nlohmann::json &node, const std::string &name);

    // The control with the keyboard focus read attribute by attribute (its element, role, subrole,
    // title, value, selected), without walking the whole tree: what a person sees of the focus after
    // each key, cheap enough to ask at every one. None while no control of the program has it.
    std::optional<nlohmann::json> focusedControl();
    // An attribute write ("AXFocused", "AXValue") on a node found by other means: the system's
    // error number.
    int setOnNode(const nlohmann::json &node, const std::string &name, const nlohmann::json &value);

private:
    // The element handle of the focused control, null when none has the focus.
    nlohmann::json focusedElement();
    nlohmann::json run(const std::vector<std::string> &argv);
    int runForError(const std::vector<std::string> &argv);

    std::unique_ptr<SimDesktop::Client> client_;
    std::string pid_;
};

} // namespace TestSupport

#pragma once

#include "PrivacyPane.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace SimDesktopApps {

// The pane as a screen reader reads it, answered for the desktop's forwarded Accessibility
// requests (the stand-in declares that it serves its tree): the window holds the heading and the
// explanation as static texts, a table of one "AXRow" per application titled with its name, which
// holds the name and the application's switch, an "AXCheckBox" (subrole "AXSwitch") titled with
// the name whose value is 1 while the application is trusted, and the footer. AXPress on a switch
// flips it as a pointer press does; AXFocused moves the keyboard focus to it, AXValue 0 or 1 sets
// it. The row holding the focus reads AXSelected.
class PrivacyPaneTree {
public:
    PrivacyPaneTree(PrivacyPane &pane, std::int32_t pid) : pane_(pane), pid_(pid) {}

    // The answer to one request {window, node, call, name | names, value?} without its id.
    nlohmann::json answer(const nlohmann::json &request);

private:
    struct Outcome {
        int error = 0;
        nlohmann::json value; // null when none
    };
    enum class Kind { Application, Window, Heading, Explanation, List, Empty, Footer, Row, Switch, None };
    struct Node {
        Kind kind = Kind::None;
        std::size_t row = 0;
    };

    Node nodeOf(std::uint32_t window, std::uint64_t node) const;
    nlohmann::json reference(Kind kind, std::size_t row = 0) const;
    Outcome copy(const Node &node, const std::string &name) const;
    Outcome set(const Node &node, const std::string &name, const nlohmann::json &value);
    Outcome action(const Node &node, const std::string &name);
    nlohmann::json children(const Node &node) const;
    Outcome frame(const Node &node, const std::string &name) const;

    PrivacyPane &pane_;
    std::int32_t pid_;
};

} // namespace SimDesktopApps

/*
 * Answers accessibility requests about the pane by working out, for each request, which element a
 * window and node number mean, then reading or changing the pane through it. No tree is stored:
 * answer() turns the numbers into a Node with nodeOf(), hands it to copy(), set() or action(), and
 * wraps the Outcome as JSON. Elements go out as references built by reference(), whose numbering
 * nodeOf() undoes, so the two must change together. Rows, focus and window frame are read from the
 * pane each time, so an answer follows its present state.
 */
#include "PrivacyPaneTree.h"

#include "PrivacyPaneLayout.h"
#include "PrivacyPaneTexts.h"

#include "SimDesktop/Protocol/WindowMessages.h"

#include <map>

namespace SimDesktopApps {

namespace {

namespace Wire = SimDesktop::WindowWire;
namespace AX = Wire::AXResult;
namespace Layout = PrivacyPaneLayout;
namespace Texts = PrivacyPaneTexts;

// The fixed controls have small numbers; a row and its switch are numbered from their
// application's pid, so a control keeps its number while the rows around it come and go.
enum FixedNode : std::uint64_t { HeadingNode = 1, ExplanationNode, ListNode, EmptyNode, FooterNode };
// Each application takes two numbers from here on, 16 + 2 * pid for its row and one more for its
// switch: pid 100 gives 216 and 217. The fixed nodes must stay below this value or they would
// collide with the rows.
constexpr std::uint64_t FirstRowNode = 16;

} // namespace

// The element is looked up before the call is read, so a request for a row that has since gone
// gets InvalidElement whatever it asks. A missing "call", "name" or "names" makes at() throw,
// which the caller has to catch.
nlohmann::json PrivacyPaneTree::answer(const nlohmann::json &request) {
    const Node node = nodeOf(request.value("window", 0u), request.value("node", std::uint64_t{0}));
    if (node.kind == Kind::None)
        return {{"error", AX::InvalidElement}};
    const std::string call = request.at("call").get<std::string>();
    // A value is sent only with Success; an error goes out alone, as does a success that has
    // nothing to return, such as a set.
    const auto reply = [](const Outcome &o) {
        nlohmann::json r = {{"error", o.error}};
        if (!o.value.is_null() && o.error == AX::Success)
            r["value"] = o.value;
        return r;
    };
    // Each name gets its own error and value, in the order asked, so one unsupported attribute
    // does not spoil the others; the outer error stays Success.
    if (call == "copyMany") {
        nlohmann::json values = nlohmann::json::array();
        for (const auto &name : request.at("names"))
            values.push_back(reply(copy(node, name.get<std::string>())));
        return {{"error", AX::Success}, {"values", values}};
    }
    const std::string name = request.at("name").get<std::string>();
    if (call == "copy")
        return reply(copy(node, name));
    if (call == "set")
        return reply(set(node, name, request.value("value", nlohmann::json())));
    if (call == "action")
        return reply(action(node, name));
    return {{"error", AX::IllegalArgument}};
}

// Window 0 with node 0 is the application, and node 0 in the pane's own window is the window
// itself. A Node of kind None means there is no such element now. The row index in the result
// holds only while the pane's rows stay as they are, so it is looked up anew for each request.
PrivacyPaneTree::Node PrivacyPaneTree::nodeOf(std::uint32_t window, std::uint64_t node) const {
    if (window == 0 && node == 0)
        return {Kind::Application};
    if (!pane_.owns(window))
        return {};
    const auto &rows = pane_.rows();
    switch (node) {
    case 0:
        return {Kind::Window};
    case HeadingNode:
        return {Kind::Heading};
    case ExplanationNode:
        return {Kind::Explanation};
    case ListNode:
        return {Kind::List};
    // The message exists only while there are no rows, matching what children() lists; a reference
    // kept from before turns invalid once an application appears.
    case EmptyNode:
        return rows.empty() ? Node{Kind::Empty} : Node{};
    case FooterNode:
        return {Kind::Footer};
    default:
        break;
    }
    // The numbers between the fixed nodes and the rows belong to nothing. Without this check the
    // unsigned subtraction below would wrap round to a huge value.
    if (node < FirstRowNode)
        return {};
    // Undoes the numbering of reference(): 217 gives (217 - 16) / 2 = 100 as the pid, and the
    // remainder 1 picks the switch, where 216 leaves 0 and picks the row.
    const auto pid = static_cast<std::int32_t>((node - FirstRowNode) / 2);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].pid == pid)
            return {(node - FirstRowNode) % 2 ? Kind::Switch : Kind::Row, i};
    return {};
}

// For a Row or a Switch, `row` must be a valid index into the pane's rows, since the pid is read
// from there; other kinds ignore it. The application and the window carry no node number and
// differ only in the window, which is 0 for the application.
nlohmann::json PrivacyPaneTree::reference(Kind kind, std::size_t row) const {
    const std::uint32_t window = kind == Kind::Application ? 0 : pane_.window();
    switch (kind) {
    case Kind::Heading:
        return Wire::elementRef(pid_, window, HeadingNode);
    case Kind::Explanation:
        return Wire::elementRef(pid_, window, ExplanationNode);
    case Kind::List:
        return Wire::elementRef(pid_, window, ListNode);
    case Kind::Empty:
        return Wire::elementRef(pid_, window, EmptyNode);
    case Kind::Footer:
        return Wire::elementRef(pid_, window, FooterNode);
    case Kind::Row:
    case Kind::Switch: {
        const auto base = FirstRowNode + 2 * static_cast<std::uint64_t>(pane_.rows()[row].pid);
        return Wire::elementRef(pid_, window, base + (kind == Kind::Switch ? 1 : 0));
    }
    default:
        return Wire::elementRef(pid_, window);
    }
}

// Must agree with the AXParent branch of copy(), so that walking down and back up ends at the same
// element. Kinds without children answer with an empty list rather than an error.
nlohmann::json PrivacyPaneTree::children(const Node &node) const {
    nlohmann::json list = nlohmann::json::array();
    switch (node.kind) {
    case Kind::Application:
        // While the pane has no window its id is 0, and the application then reads as having no
        // children.
        if (pane_.window())
            list.push_back(reference(Kind::Window));
        break;
    case Kind::Window:
        for (Kind kind : {Kind::Heading, Kind::Explanation, Kind::List, Kind::Footer})
            list.push_back(reference(kind));
        break;
    case Kind::List:
        if (pane_.rows().empty())
            list.push_back(reference(Kind::Empty));
        for (std::size_t i = 0; i < pane_.rows().size(); ++i)
            list.push_back(reference(Kind::Row, i));
        break;
    case Kind::Row:
        list.push_back(reference(Kind::Switch, node.row));
        break;
    default:
        break;
    }
    return {{"elements", list}};
}

// The order of the checks matters. Children are answered for every kind and the focused element
// for the application; then the application and the window are turned away, so the code below
// deals only with elements inside the window.
PrivacyPaneTree::Outcome PrivacyPaneTree::copy(const Node &node, const std::string &name) const {
    const bool inWindow = node.kind != Kind::Application && node.kind != Kind::Window;
    if (name == "AXChildren")
        return {AX::Success, children(node)};
    if (node.kind == Kind::Application && name == "AXFocusedUIElement") {
        // The focus is reported as the row's switch, not the row, in line with AXFocused below.
        const auto focused = pane_.focusedRow();
        return focused ? Outcome{AX::Success, {{"element", reference(Kind::Switch, *focused)}}}
                       : Outcome{AX::NoValue, nullptr};
    }
    if (!inWindow)
        return {AX::AttributeUnsupported, nullptr};
    const auto &rows = pane_.rows();
    // Only rows and switches carry a meaningful index. For the others it is 0, which would read
    // past the end of an empty list.
    const std::string rowTitle =
        node.kind == Kind::Row || node.kind == Kind::Switch ? rows[node.row].title() : "";
    if (name == "AXRole") {
        // at() throws for a kind that is not in this map, so a new kind inside the window needs an
        // entry here.
        static const std::map<Kind, const char *> roles = {
            {Kind::Heading, "AXStaticText"}, {Kind::Explanation, "AXStaticText"}, {Kind::List, "AXTable"},
            {Kind::Empty, "AXStaticText"},   {Kind::Footer, "AXStaticText"},      {Kind::Row, "AXRow"},
            {Kind::Switch, "AXCheckBox"}};
        return {AX::Success, Wire::stringValue(roles.at(node.kind))};
    }
    if (name == "AXSubrole")
        return node.kind == Kind::Switch ? Outcome{AX::Success, Wire::stringValue("AXSwitch")}
                                         : Outcome{AX::AttributeUnsupported, nullptr};
    if (name == "AXTitle") {
        if (node.kind == Kind::List)
            return {AX::Success, Wire::stringValue(Texts::heading)};
        return rowTitle.empty() ? Outcome{AX::NoValue, nullptr}
                                : Outcome{AX::Success, Wire::stringValue(rowTitle)};
    }
    if (name == "AXValue") {
        static const std::map<Kind, const char *> texts = {{Kind::Heading, Texts::heading},
                                                           {Kind::Explanation, Texts::explanation},
                                                           {Kind::Empty, Texts::empty},
                                                           {Kind::Footer, Texts::footer}};
        // A switch reads as the number 1 or 0, the same form set() takes back. The list and the
        // rows have no entry in the map and answer NoValue.
        if (node.kind == Kind::Switch)
            return {AX::Success, Wire::numberValue(rows[node.row].trusted ? 1 : 0)};
        const auto text = texts.find(node.kind);
        return text == texts.end() ? Outcome{AX::NoValue, nullptr}
                                   : Outcome{AX::Success, Wire::stringValue(text->second)};
    }
    if (name == "AXSelected" && node.kind == Kind::Row)
        return {AX::Success, Wire::boolValue(pane_.focusedRow() == node.row)};
    // Every element in the window answers this, but only the switch of the focused row says true;
    // its row says so through AXSelected instead.
    if (name == "AXFocused")
        return {AX::Success, Wire::boolValue(node.kind == Kind::Switch && pane_.focusedRow() == node.row)};
    if (name == "AXEnabled")
        return {AX::Success, Wire::boolValue(true)};
    if (name == "AXPosition" || name == "AXSize")
        return frame(node, name);
    if (name == "AXParent") {
        if (node.kind == Kind::Switch)
            return {AX::Success, {{"element", reference(Kind::Row, node.row)}}};
        return {AX::Success,
                {{"element", reference(node.kind == Kind::Row || node.kind == Kind::Empty ? Kind::List
                                                                                          : Kind::Window)}}};
    }
    return {AX::AttributeUnsupported, nullptr};
}

// Works out the place within the window's content first and adds the window's origin last, for the
// position only. For row 1 the switch lies at x = 486 and y = 96 + 44 + 22 - 11 = 151, so a window
// at (100, 50) puts it at (586, 201).
PrivacyPaneTree::Outcome PrivacyPaneTree::frame(const Node &node, const std::string &name) const {
    const int rows = int(pane_.rows().size());
    const int row = int(node.row);
    double x = Layout::margin, y = 0, width = Layout::innerWidth, height = Layout::textHeight;
    switch (node.kind) {
    case Kind::Heading:
        y = Layout::headingTop;
        break;
    case Kind::Explanation:
        y = Layout::explanationTop;
        break;
    case Kind::List:
        y = Layout::firstRowTop, height = Layout::listHeight(rows);
        break;
    // The message node has row index 0, so it takes the place of the first row.
    case Kind::Empty:
    case Kind::Row:
        y = Layout::rowTop(row), height = Layout::rowHeight;
        break;
    case Kind::Switch:
        x = Layout::switchLeft, y = Layout::switchTop(row);
        width = Layout::switchWidth, height = Layout::switchHeight;
        break;
    // Only the footer is left here, as copy() sends no application or window. It moves with the
    // list: two rows put it at 96 + 88 + 16 = 200, and none at 156, because an empty list keeps
    // the height of one row.
    default:
        y = Layout::footerTop(rows), height = Layout::footerHeight;
        break;
    }
    const SimDesktop::Rect &window = pane_.frame();
    if (name == "AXPosition")
        return {AX::Success, Wire::pointValue(window.x + x, window.y + y)};
    return {AX::Success, Wire::sizeValue(width, height)};
}

PrivacyPaneTree::Outcome PrivacyPaneTree::set(const Node &node, const std::string &name,
                                              const nlohmann::json &value) {
    if (node.kind != Kind::Switch)
        return {AX::AttributeUnsupported, nullptr};
    if (name == "AXFocused") {
        if (!value.is_object() || !value.contains("bool") || !value["bool"].is_boolean())
            return {AX::IllegalArgument, nullptr};
        // Writing false is accepted but changes nothing: focus leaves a switch here only by going
        // to another one.
        if (value["bool"].get<bool>())
            pane_.focus(node.row, true);
        return {AX::Success, nullptr};
    }
    if (name == "AXValue") {
        if (!value.is_object() || !value.contains("number") || !value["number"].is_number())
            return {AX::IllegalArgument, nullptr};
        const double on = value["number"].get<double>();
        // The number is compared as it came, so 0.5 is refused instead of being rounded to a
        // state.
        if (on != 0 && on != 1)
            return {AX::IllegalArgument, nullptr};
        // flip() toggles, so it is called only when the wanted state differs. Writing 1 to a
        // switch that is already on must leave it on.
        if ((on == 1) != pane_.rows()[node.row].trusted)
            pane_.flip(node.row);
        return {AX::Success, nullptr};
    }
    return {AX::AttributeUnsupported, nullptr};
}

// Unlike writing AXValue, a press has no target state: each one toggles, so two presses bring the
// switch back.
PrivacyPaneTree::Outcome PrivacyPaneTree::action(const Node &node, const std::string &name) {
    if (node.kind != Kind::Switch || name != "AXPress")
        return {AX::ActionUnsupported, nullptr};
    pane_.flip(node.row);
    return {AX::Success, nullptr};
}

} // namespace SimDesktopApps

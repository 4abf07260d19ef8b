/*
 * Reads a whole element tree, from an application or a window down, and answers with one JSON
 * tree. Every visited element gets a slot in elements_, and its reply fills the fields and starts
 * a visit for each child. The count of outstanding replies tells when the last one is in; only
 * then is the tree assembled from the slots, trimmed to size and handed to done_. The replies may
 * come in any order, since each carries the index of its slot.
 */
#include "SimDesktop/Server/Accessibility/AXTreeWalk.h"

#include "SimDesktop/Protocol/AXAnswerSize.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <algorithm>
#include <charconv>

namespace SimDesktop {

namespace AX = WindowWire::AXResult;

namespace {

// The attributes read of every element, in the order the reply lists them.
const std::vector<std::string> &attributes() {
    // AXChildren must stay last: read() takes everything from that position on as children. With
    // these 11 names that is index 10.
    static const std::vector<std::string> names = {"AXRole",        "AXSubrole", "AXIdentifier", "AXTitle",
                                                   "AXDescription", "AXValue",   "AXSelected",   "AXEnabled",
                                                   "AXPosition",    "AXSize",    "AXChildren"};
    return names;
}

// The application's menu bars, which its children do not list, are read with it: a screen reader
// reaches the menus and the status items from the application too.
const std::vector<std::string> &applicationAttributes() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = attributes();
        // Appended after AXChildren, at indices 11 and 12, so the loop that gathers children picks
        // up the menu bars too.
        all.insert(all.end(), {"AXMenuBar", "AXExtrasMenuBar"});
        return all;
    }();
    return names;
}

// Where each attribute goes in a node (the frame and the children are put together apart).
const char *fieldOf(const std::string &attribute) {
    if (attribute == "AXRole")
        return "role";
    if (attribute == "AXSubrole")
        return "subrole";
    if (attribute == "AXIdentifier")
        return "identifier";
    if (attribute == "AXTitle")
        return "title";
    if (attribute == "AXDescription")
        return "description";
    if (attribute == "AXValue")
        return "value";
    if (attribute == "AXSelected")
        return "selected";
    if (attribute == "AXEnabled")
        return "enabled";
    // No field of its own: read() handles the position, the size and the child lists separately.
    return nullptr;
}

// What an owner answered can be anything: numbers and lists are read only when well-typed.
int errorOf(const nlohmann::json &answer) {
    return answer.is_object() && answer.contains("error") && answer["error"].is_number_integer()
               ? answer["error"].get<int>()
               : AX::CannotComplete;
}

// An element reference {pid, window, node?}; false when malformed.
bool referenceOf(const nlohmann::json &e, pid_t &pid, std::uint32_t &window, std::uint64_t &node) {
    if (!e.is_object() || !e.contains("pid") || !e["pid"].is_number_integer() || !e.contains("window") ||
        !e["window"].is_number_unsigned() || (e.contains("node") && !e["node"].is_number_unsigned()))
        return false;
    pid = e["pid"].get<pid_t>();
    window = e["window"].get<std::uint32_t>();
    // A reference without a node means node 0, the window itself, or the application when the
    // window is 0 as well.
    node = e.value("node", std::uint64_t{0});
    return true;
}

} // namespace

void AXTreeWalk::start(Accessibility &accessibility, pid_t caller, pid_t pid, std::uint32_t window,
                       Done done) {
    std::shared_ptr<AXTreeWalk> walk(new AXTreeWalk(accessibility, caller, pid, std::move(done)));
    // The root takes slot 0. Its fields start as an empty object, which marks an element that has
    // not been read.
    walk->elements_.push_back({window, 0, nlohmann::json::object(), {}});
    // From here the walk is kept alive by the callbacks, each holding a shared pointer to it; the
    // local one goes when start returns.
    walk->visit(0);
}

std::string AXTreeWalk::handle(std::uint32_t window, std::uint64_t node) {
    return std::to_string(window) + ":" + std::to_string(node);
}

// Reverses handle(): "12:7" gives window 12 and node 7. Number parsing stops at the first
// character that is not a digit, so each end pointer is compared with where its part should end;
// "12x:7" and "12:" both fail. The outputs may have been changed even when the result is false.
bool AXTreeWalk::parseHandle(const std::string &text, std::uint32_t &window, std::uint64_t &node) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const char *end = text.data() + text.size();
    auto [w, we] = std::from_chars(text.data(), text.data() + colon, window);
    auto [n, ne] = std::from_chars(text.data() + colon + 1, end, node);
    return we == std::errc() && ne == std::errc() && w == text.data() + colon && n == end && colon > 0 &&
           colon + 1 < text.size();
}

// Unwraps a value tagged with its type as its single key: {"string": "OK"} becomes "OK", and
// {"range": [3, 5]} becomes {"location": 3, "length": 5}. Element references become handle texts.
// An unknown tag or a wrong shape gives null.
nlohmann::json AXTreeWalk::plain(const nlohmann::json &typed) {
    if (!typed.is_object() || typed.size() != 1)
        return nullptr;
    const auto it = typed.begin();
    const std::string &key = it.key();
    const nlohmann::json &v = it.value();
    if (key == "bool" || key == "number" || key == "string" || key == "point" || key == "size")
        return v;
    if (key == "range" && v.is_array() && v.size() == 2)
        return {{"location", v[0]}, {"length", v[1]}};
    auto handleOf = [](const nlohmann::json &e) -> nlohmann::json {
        pid_t pid = 0;
        std::uint32_t window = 0;
        std::uint64_t node = 0;
        return referenceOf(e, pid, window, node) ? nlohmann::json(handle(window, node)) : nlohmann::json();
    };
    if (key == "element")
        return handleOf(v);
    if (key == "elements" && v.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        // A malformed reference adds a null, so the other entries keep their positions.
        for (const auto &e : v)
            out.push_back(handleOf(e));
        return out;
    }
    return nullptr;
}

void AXTreeWalk::visit(std::size_t index) {
    Accessibility::Request r;
    r.pid = pid_;
    r.window = elements_[index].window;
    r.node = elements_[index].node;
    r.call = "copyMany";
    r.names = isApplication(index) ? applicationAttributes() : attributes();
    // Counted before the request goes out. In the callback, read() starts the visits to the
    // children before this element's own count is taken off, so the count cannot reach zero while
    // part of the tree is still unread.
    ++outstanding_;
    auto self = shared_from_this();
    accessibility_.dispatch(r, caller_, 0, [self, index](const nlohmann::json &reply) {
        self->read(index, reply);
        // When the root failed, the caller gets its error and a null tree.
        if (--self->outstanding_ == 0)
            self->done_(self->error_, self->error_ ? nlohmann::json() : fit(self->assemble(0)));
    });
}

bool AXTreeWalk::isApplication(std::size_t index) const {
    return elements_[index].window == 0 && elements_[index].node == 0;
}

void AXTreeWalk::read(std::size_t index, const nlohmann::json &reply) {
    const int error = errorOf(reply);
    const std::vector<std::string> &names = isApplication(index) ? applicationAttributes() : attributes();
    // Values are matched to names by position alone, so a list of another length cannot be used at
    // all.
    const bool listed = reply.is_object() && reply.contains("values") && reply["values"].is_array() &&
                        reply["values"].size() == names.size();
    if (error != AX::Success || !listed) {
        // A control that went away meanwhile is simply no longer there.
        if (index == 0)
            error_ = error != AX::Success ? error : AX::CannotComplete;
        return;
    }
    const nlohmann::json &values = reply["values"];
    Element &e = elements_[index];
    e.fields["element"] = handle(e.window, e.node);
    double x = 0, y = 0, width = 0, height = 0;
    bool position = false, size = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const nlohmann::json &answer = values[i];
        // An attribute that failed has no key in the node, which differs from one answered with a
        // value that plain() turns into null.
        if (errorOf(answer) != AX::Success || !answer.contains("value"))
            continue;
        const std::string &name = names[i];
        if (const char *field = fieldOf(name))
            e.fields[field] = plain(answer["value"]);
        else if (name == "AXPosition")
            position = WindowWire::numberPair(answer["value"], "point", x, y);
        else if (name == "AXSize")
            size = WindowWire::numberPair(answer["value"], "size", width, height);
    }
    // A frame needs both halves; with only a position or only a size it is left out.
    if (position && size)
        e.fields["frame"] = {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
    nlohmann::json children = nlohmann::json::array();
    for (std::size_t i = attributes().size() - 1; i < values.size(); ++i) {
        const nlohmann::json &answer = values[i];
        if (errorOf(answer) != AX::Success || !answer.contains("value") || !answer["value"].is_object())
            continue;
        const nlohmann::json &value = answer["value"];
        // A list of children comes as "elements", a single one such as a menu bar as "element";
        // both end up in the same list.
        if (value.contains("elements") && value["elements"].is_array())
            children.insert(children.end(), value["elements"].begin(), value["elements"].end());
        else if (value.contains("element"))
            children.push_back(value["element"]);
    }
    for (const auto &child : children) {
        Element next;
        pid_t pid = 0;
        // Limit counts the root and every element found so far, across the whole tree. Children
        // beyond it are skipped, as are malformed references and elements of another process.
        if (elements_.size() >= Limit || !referenceOf(child, pid, next.window, next.node) || pid != pid_)
            continue;
        elements_.push_back(std::move(next));
        // The slot is looked up by index again because elements_ has just grown. The link follows
        // the order in which the owner listed the children, whatever order their replies come in.
        elements_[index].children.push_back(elements_.size() - 1);
        visit(elements_.size() - 1);
    }
}

// Each value fits an answer, but a tree holds many: read whole, it could not be answered at all.
// The largest texts are left out until it fits, as attributes the element did not answer; what
// finds a control (its element, role and identifier) stays.
nlohmann::json AXTreeWalk::fit(nlohmann::json tree, std::size_t room) {
    std::size_t size = encodedValueSize(tree);
    if (size <= room)
        return tree;
    struct Field {
        std::size_t size;
        nlohmann::json *node;
        const char *key;
    };
    std::vector<Field> fields;
    // An explicit stack walks the tree, collecting each removable field with its node. The
    // pointers stay good during the erasing below, as that takes out other keys and never moves a
    // node.
    std::vector<nlohmann::json *> nodes = {&tree};
    while (!nodes.empty()) {
        nlohmann::json *node = nodes.back();
        nodes.pop_back();
        for (const char *key : {"title", "description", "value", "subrole", "selected", "enabled"})
            if (auto it = node->find(key); it != node->end())
                fields.push_back({4 + std::string_view(key).size() + encodedValueSize(*it), node, key});
        if (auto children = node->find("children"); children != node->end() && children->is_array())
            for (nlohmann::json &child : *children)
                nodes.push_back(&child);
    }
    // Largest first, so that few fields are lost: with room for 100, a tree of 130 and fields of
    // 40, 20 and 5, dropping the 40 leaves 90 and the rest stay.
    std::sort(fields.begin(), fields.end(), [](const Field &a, const Field &b) { return a.size > b.size; });
    for (const Field &field : fields) {
        if (size <= room)
            break;
        field.node->erase(field.key);
        // The total is adjusted by the field's recorded size, which avoids encoding the whole tree
        // again after each removal.
        size -= field.size;
    }
    return tree;
}

// Builds the node for one slot and, by recursion, those below it. Every node gets a "children"
// array, empty for a leaf, so readers need not test for the key.
nlohmann::json AXTreeWalk::assemble(std::size_t index) const {
    nlohmann::json node = elements_[index].fields;
    nlohmann::json children = nlohmann::json::array();
    for (std::size_t child : elements_[index].children)
        if (!elements_[child].fields.empty())
            children.push_back(assemble(child));
    node["children"] = std::move(children);
    return node;
}

} // namespace SimDesktop

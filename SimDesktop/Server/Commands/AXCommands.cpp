/*
 * Runs the `ax` commands, which read and operate the controls of another application. Each handler
 * checks its arguments first, and a bad one throws before any call is made. It then prepares a
 * reply and a failure callback, starts a tree walk or a single Accessibility call, and returns
 * nothing, because the result is sent by one of the callbacks. Commands on one control first
 * settle the target, from a handle or by searching the tree for an identifier, and then dispatch
 * the call to it.
 */
#include "SimDesktop/Server/Commands/AXCommands.h"

#include "Base/Json.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/Accessibility/AXTreeWalk.h"
#include "SimDesktop/Server/Accessibility/Accessibility.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Loop/Connections.h"

#include <limits>
#include <stdexcept>

namespace SimDesktop {

namespace AX = WindowWire::AXResult;
using namespace CommandArguments;

namespace {

std::string axMessage(int error) {
    return std::to_string(error) + " " + AX::name(error);
}

// The arguments after `ax <verb> <pid>`: the named options and, in order, the other words.
struct Words {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

// Starts at 3, past "ax", the verb and the pid. With "--id" among the names, `ax get 42 --id ok
// AXTitle` gives the option --id = "ok" and the positional word AXTitle. A word that is not in
// `names` counts as positional, even if it begins with dashes.
Words words(const Args &argv, std::initializer_list<const char *> names) {
    Words out;
    for (std::size_t i = 3; i < argv.size(); ++i) {
        bool named = false;
        for (const char *name : names)
            if (argv[i] == name) {
                // The increment consumes the value along with the name, and a name with no word
                // after it ends in a usage error. If an option is repeated, the last value stays.
                out.options[name] = at(argv, ++i, name);
                named = true;
            }
        if (!named)
            out.positional.push_back(argv[i]);
    }
    return out;
}

// The range begins at 1, so 0 and negative process numbers are refused.
pid_t pidArg(const Args &argv) {
    return static_cast<pid_t>(integer(at(argv, 2, "<pid>"), "pid", 1, Int32Max));
}

// The tree's nodes in order, each without its children.
void flatten(const nlohmann::json &node, nlohmann::json &out) {
    // A copy is stripped because the original's children are still needed for the walk below.
    nlohmann::json alone = node;
    alone.erase("children");
    out.push_back(alone);
    // A parent comes before its children: A with children B and D, where B holds C, gives A, B, C,
    // D. The key is read from a const value, which requires it to exist, so leaves must carry a
    // "children" entry too.
    for (const auto &child : node["children"])
        flatten(child, out);
}

// Every option given must equal its field exactly. A node without the field compares as null and
// fails, and with no options at all each node matches, so a bare `ax find <pid>` lists the whole
// tree.
bool matches(const nlohmann::json &node, const std::map<std::string, std::string> &options) {
    static const std::map<std::string, const char *> fields = {
        {"--id", "identifier"}, {"--title", "title"}, {"--role", "role"}};
    for (const auto &[option, field] : fields)
        if (auto it = options.find(option); it != options.end())
            if (node.value(field, nlohmann::json()) != it->second)
                return false;
    return true;
}

// A text range as the tool writes it: {"location": l, "length": n}, whole numbers from 0.
bool isRange(const nlohmann::json &v) {
    // The parser stores whole numbers from 0 as unsigned, so -1 and 1.5 fail here. The upper limit
    // keeps the later conversion to a signed 64-bit number from overflowing.
    const auto units = [&](const char *key) {
        return v.contains(key) && v[key].is_number_unsigned() &&
               v[key].get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    };
    // Exactly two members are allowed, so an object with an extra key is not taken for a range.
    return v.is_object() && v.size() == 2 && units("location") && units("length");
}

// A JSON value as the typed value a write carries; a pair is a size for AXSize, else a point; an
// object of a location and a length is a text range.
nlohmann::json typed(const std::string &attribute, const std::string &text) {
    // A text that yields no JSON becomes null, which fits none of the cases and ends in the usage
    // error. A string therefore needs its JSON quotes: a bare hello is refused.
    const nlohmann::json v = Base::Json::parseOrNothing(text).value_or(nlohmann::json());
    if (isRange(v))
        return WindowWire::rangeValue(v["location"].get<std::int64_t>(), v["length"].get<std::int64_t>());
    if (v.is_boolean())
        return WindowWire::boolValue(v.get<bool>());
    if (v.is_number())
        return WindowWire::numberValue(v.get<double>());
    if (v.is_string())
        return WindowWire::stringValue(v.get<std::string>());
    // [800, 600] written to AXSize is a size of 800 by 600; for any other attribute it is the
    // point (800, 600).
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
        return attribute == "AXSize" ? WindowWire::sizeValue(v[0], v[1]) : WindowWire::pointValue(v[0], v[1]);
    usage("the value must be JSON: a Boolean, a number, a string, a pair of numbers or a range "
          "{\"location\": l, \"length\": n}");
}

} // namespace

std::vector<Command> AXCommands::commands() {
    // Wraps a member function together with `this`, so this object must outlive the commands it
    // returns.
    auto bound = [this](auto member) {
        return [this, member](const CommandCall &call) { return (this->*member)(call); };
    };
    // The last four share one handler, which tells them apart by the second word of the call.
    return {
        {{"ax", "tree"}, "<pid> [--window <id>]", Access::Control, bound(&AXCommands::tree)},
        {{"ax", "find"},
         "<pid> [--id <identifier>] [--title <title>] [--role <role>]",
         Access::Control,
         bound(&AXCommands::find)},
        {{"ax", "press"},
         "<pid> (--id <identifier> | --element <handle>)",
         Access::Control,
         bound(&AXCommands::perform)},
        {{"ax", "action"},
         "<pid> (--id <identifier> | --element <handle>) <action>",
         Access::Control,
         bound(&AXCommands::perform)},
        {{"ax", "get"},
         "<pid> (--id <identifier> | --element <handle>) <attribute>",
         Access::Control,
         bound(&AXCommands::perform)},
        {{"ax", "set"},
         "<pid> (--id <identifier> | --element <handle>) <attribute> <json value>",
         Access::Control,
         bound(&AXCommands::perform)},
    };
}

// Keeps the connection's token and the request id, not the connection itself, since the connection
// may be gone when the result arrives. The lookup then finds nothing and the result is dropped.
AXCommands::Reply AXCommands::answer(const CommandCall &call) {
    const std::uint64_t token = call.connection.token;
    const std::uint32_t id = call.requestId;
    return [this, token, id](const nlohmann::json &result) {
        if (Connection *c = connections_.connection(token))
            connections_.reply(*c, id, result);
    };
}

// The counterpart of answer() for errors, with the same lookup by token, so a late failure for a
// closed connection is dropped too.
std::function<void(int, const std::string &)> AXCommands::failure(const CommandCall &call) {
    const std::uint64_t token = call.connection.token;
    const std::uint32_t id = call.requestId;
    return [this, token, id](int code, const std::string &message) {
        if (Connection *c = connections_.connection(token))
            connections_.fail(*c, id, code, message);
    };
}

// The control socket is the session's owner: its commands read other applications as the
// harness, with no Accessibility trust of their own (as `window move` needs none).
std::optional<nlohmann::json> AXCommands::tree(const CommandCall &call) {
    const pid_t pid = pidArg(call.argv);
    const Words w = words(call.argv, {"--window"});
    // 0 stands for the whole application and is what a missing option gives; the option itself
    // must be at least 1.
    const auto window =
        w.options.count("--window")
            ? static_cast<std::uint32_t>(integer(w.options.at("--window"), "window", 1, UINT32_MAX))
            : 0u;
    auto reply = answer(call);
    auto fail = failure(call);
    AXTreeWalk::start(accessibility_, call.connection.pid, pid, window,
                      [reply, fail](int error, nlohmann::json tree) {
                          if (error)
                              fail(ErrorCode::Failed, axMessage(error));
                          else
                              reply(tree);
                      });
    return std::nullopt;
}

std::optional<nlohmann::json> AXCommands::find(const CommandCall &call) {
    const pid_t pid = pidArg(call.argv);
    const Words w = words(call.argv, {"--id", "--title", "--role"});
    auto reply = answer(call);
    auto fail = failure(call);
    // The whole application is walked whatever the filters are, and the filtering happens once the
    // tree is complete. The options are copied into the callback because `w` may be gone by then.
    AXTreeWalk::start(accessibility_, call.connection.pid, pid, 0,
                      [reply, fail, options = w.options](int error, nlohmann::json tree) {
                          if (error) {
                              fail(ErrorCode::Failed, axMessage(error));
                              return;
                          }
                          // The reply is an array in tree order, and an empty one when nothing
                          // matches: finding nothing is no error here, unlike in withTarget().
                          nlohmann::json all = nlohmann::json::array(), found = nlohmann::json::array();
                          flatten(tree, all);
                          for (const auto &node : all)
                              if (matches(node, options))
                                  found.push_back(node);
                          reply(found);
                      });
    return std::nullopt;
}

// Calls `then` at most once: before returning for a handle, or from the walk's callback for an
// identifier. If the walk fails or finds no match, the failure is sent from here and `then` is not
// run.
void AXCommands::withTarget(const CommandCall &call, std::function<void(const Target &)> then) {
    const pid_t pid = pidArg(call.argv);
    const Words w = words(call.argv, {"--id", "--element"});
    // A handle takes precedence when both options are given. It needs no walk, so whether the
    // control still exists shows only when the call is made.
    if (w.options.count("--element")) {
        // For "3:5" the parser fills in window 3 and node 5.
        Target t{pid, 0, 0};
        if (!AXTreeWalk::parseHandle(w.options.at("--element"), t.window, t.node))
            usage("an element handle is <window>:<node>, as `ax find` prints it");
        then(t);
        return;
    }
    if (!w.options.count("--id"))
        usage("name the control with --id <identifier> or --element <handle>");
    auto fail = failure(call);
    AXTreeWalk::start(accessibility_, call.connection.pid, pid, 0,
                      [pid, fail, then, id = w.options.at("--id")](int error, nlohmann::json tree) {
                          if (error) {
                              fail(ErrorCode::Failed, axMessage(error));
                              return;
                          }
                          nlohmann::json all = nlohmann::json::array();
                          flatten(tree, all);
                          // The first node in tree order with this identifier is the target; later
                          // ones with the same identifier are passed over.
                          for (const auto &node : all)
                              if (node.value("identifier", nlohmann::json()) == id) {
                                  Target t{pid, 0, 0};
                                  AXTreeWalk::parseHandle(node["element"], t.window, t.node);
                                  then(t);
                                  return;
                              }
                          fail(ErrorCode::NotFound, "no control with the identifier " + id);
                      });
}

// press, action, get and set: one call on the named control.
std::optional<nlohmann::json> AXCommands::perform(const CommandCall &call) {
    const std::string verb = call.argv[1];
    const Words w = words(call.argv, {"--id", "--element"});
    // press takes no further word, set an attribute and a value, get and action one name. A JSON
    // value must therefore arrive as a single word, since a value split in two makes three words
    // and is refused.
    const std::size_t expected = verb == "press" ? 0 : verb == "set" ? 2 : 1;
    if (w.positional.size() != expected)
        usage(verb == "press"    ? "ax press <pid> (--id X | --element H)"
              : verb == "action" ? "ax action <pid> (--id X | --element H) <action>"
              : verb == "get"    ? "ax get <pid> (--id X | --element H) <attribute>"
                                 : "ax set <pid> (--id X | --element H) <attribute> <json value>");
    Accessibility::Request r;
    // The four verbs come down to three kinds of call: press is the action AXPress, and get is a
    // copy.
    r.call = verb == "press" || verb == "action" ? "action" : verb == "get" ? "copy" : "set";
    r.name = verb == "press" ? "AXPress" : w.positional[0];
    // The value is converted before the target is sought, so a malformed one is refused without
    // walking the tree.
    if (verb == "set")
        r.value = typed(r.name, w.positional[1]);
    auto reply = answer(call);
    auto fail = failure(call);
    // The callback may run after this function has returned. Capturing this alias by reference
    // binds to the member's object, not to a local; everything else is captured by value.
    Accessibility &accessibility = accessibility_;
    const pid_t caller = call.connection.pid;
    // Mutable because the request is completed only now, when the target is known.
    withTarget(call, [r, reply, fail, &accessibility, caller](const Target &t) mutable {
        r.pid = t.pid;
        r.window = t.window;
        r.node = t.node;
        accessibility.dispatch(
            r, caller, 0, [reply, fail, kind = r.call, pid = t.pid](const nlohmann::json &answer) {
                // An answer without an error number counts as CannotComplete, so it is never
                // mistaken for success. On success the held text has to be tested before the plain
                // copy, which would otherwise reply with a null value; press, action and set reply
                // with an empty object.
                const int error = answer.value("error", AX::CannotComplete);
                if (error != AX::Success)
                    fail(ErrorCode::Failed, axMessage(error));
                else if (kind == "copy" && answer.contains("held"))
                    // A text too long for one answer: its first part, and what the tool asks the rest by.
                    reply({{"pid", pid},
                           {"held", answer["held"]},
                           {"size", answer.value("size", nlohmann::json())},
                           {"part", answer.value("part", nlohmann::json())}});
                else if (kind == "copy")
                    reply({{"value", AXTreeWalk::plain(answer.value("value", nlohmann::json()))}});
                else
                    reply(nlohmann::json::object());
            });
    });
    // Nothing is returned even if the callbacks have already run, so the reply is not sent a
    // second time.
    return std::nullopt;
}

} // namespace SimDesktop

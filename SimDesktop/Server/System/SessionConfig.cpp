/*
 * Holds the session's settings as one JSON tree and refuses any tree that is not complete and
 * well-formed. `load` starts from `defaults`, merges session.json over them and validates the
 * result; `set` changes a copy, validates it and only then puts it in place. Both therefore pass
 * through `validate`, which reports the first problem as std::invalid_argument with the dotted
 * key. `record` works on the file alone and leaves loaded settings untouched. Keys such as
 * "dock.size" are split at the dots and walked one object at a time.
 */
#include "SimDesktop/Server/System/SessionConfig.h"

#include "Base/Json.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

namespace SimDesktop {

namespace {

// Marked noreturn because the checks rely on it: after a call to `bad` they go on to use the value
// as if it had passed.
[[noreturn]] void bad(const std::string &key, const std::string &why) {
    throw std::invalid_argument("session configuration: \"" + key + "\" " + why);
}

// Checks that each step of the dotted key exists and that the value at its end has the type. For
// "dock.size" it finds `dock`, then `size`; if `dock` is a number or lacks `size`, the whole key
// is reported missing.
void expect(const nlohmann::json &v, const std::string &key, nlohmann::json::value_t type) {
    const nlohmann::json *p = &v;
    std::stringstream path(key);
    std::string part;
    while (std::getline(path, part, '.')) {
        if (!p->is_object() || !p->contains(part))
            bad(key, "is missing");
        p = &(*p)[part];
    }
    // The JSON library stores integers, unsigned integers and floats as separate types, so
    // comparing types alone would be too strict. number_float stands for any number, so 25 is
    // accepted for menuBarHeight; number_integer takes signed and unsigned, but not 2.0.
    bool ok = p->type() == type || (type == nlohmann::json::value_t::number_float && p->is_number()) ||
              (type == nlohmann::json::value_t::number_integer && p->is_number_integer());
    if (!ok)
        bad(key, std::string("must be ") + nlohmann::json(type).type_name());
}

// Walks the key without checks, so `expect` must have passed for the same key first: the library's
// const operator[] must not be given a key that is absent.
const nlohmann::json &at(const nlohmann::json &v, const std::string &key) {
    const nlohmann::json *p = &v;
    std::stringstream path(key);
    std::string part;
    while (std::getline(path, part, '.'))
        p = &(*p)[part];
    return *p;
}

// A number already checked for its type, within [min, max] (a positive bound excludes 0 when
// `positive`).
void within(const nlohmann::json &v, const std::string &key, double min, double max, bool positive = false) {
    // Both bounds are inclusive unless `positive` is set. With 0, 5 and `positive`, 5 passes, 0
    // fails, and the message reads "must be above 0 up to 5".
    const double n = at(v, key).get<double>();
    if (n < min || n > max || (positive && n <= 0)) {
        std::ostringstream range;
        range << "must be " << (positive ? "above " : "from ") << min << (positive ? " up to " : " to ")
              << max;
        bad(key, range.str());
    }
}

// A misspelt key is refused rather than silently ignored.
void onlyKeys(const nlohmann::json &object, const std::string &key,
              std::initializer_list<const char *> known) {
    // At the top level `key` is empty and the name is reported alone; below it the two are joined,
    // as in "dock.colour". The object must already be known to be one.
    for (const auto &[name, value] : object.items())
        if (std::find_if(known.begin(), known.end(), [&](const char *k) { return name == k; }) == known.end())
            bad(key.empty() ? name : key + "." + name, "is not a setting");
}

// Per bundle: {activate, acceptAfterMs, hide}, each optional.
void validatePolicies(const nlohmann::json &v) {
    // Bundle identifiers are free-form, so the outer object is not checked for unknown keys; each
    // policy inside it is.
    expect(v, "policies", nlohmann::json::value_t::object);
    for (const auto &[bundle, policy] : v["policies"].items()) {
        const std::string key = "policies." + bundle;
        if (!policy.is_object())
            bad(key, "must be an object");
        onlyKeys(policy, key, {"activate", "acceptAfterMs", "hide"});
        if (policy.contains("activate") &&
            !(policy["activate"].is_string() && SessionConfig::isActivationPolicy(policy["activate"])))
            bad(key + ".activate", "must be accept, refuse, accept-never, accept-on-second-request, "
                                   "quit-on-activate or accept-after");
        if (policy.contains("hide") &&
            !(policy["hide"].is_string() && SessionConfig::isHidePolicy(policy["hide"])))
            bad(key + ".hide", "must be accept, refuse or ignore");
        if (policy.contains("acceptAfterMs")) {
            const auto &ms = policy["acceptAfterMs"];
            // Compared as a double, so a huge unsigned number is refused as too large and cannot
            // wrap into the range. A fraction, even 100.0, is no whole number here.
            if (!ms.is_number_integer() || ms.get<double>() < 0 ||
                ms.get<double>() > CommandArguments::Bounds::DelayMs)
                bad(key + ".acceptAfterMs",
                    "must be a whole number from 0 to " + std::to_string(CommandArguments::Bounds::DelayMs));
        }
    }
}

void validateDisplays(const nlohmann::json &v) {
    // Works in two passes: the first checks the form of each display, the second assigns ids and
    // compares them, relying on the types the first has established.
    expect(v, "displays", nlohmann::json::value_t::array);
    // An empty list has to be refused explicitly, since the loops below would accept it.
    if (v["displays"].empty())
        bad("displays", "must name at least one display");
    for (const auto &d : v["displays"]) {
        if (!d.is_object() || !d.contains("frame") || !d["frame"].is_array() || d["frame"].size() != 4)
            bad("displays", "entries need a frame [x, y, width, height]");
        onlyKeys(d, "displays", {"frame", "scale", "builtIn", "uuid", "displayId", "name"});
        for (const auto &n : d["frame"])
            if (!n.is_number())
                bad("displays", "frames hold numbers");
        // Elements 0 and 1 are the origin, which may be negative for a display left of or above
        // another; 2 and 3 are the size, which must be above 0.
        for (int i : {0, 1})
            if (std::abs(d["frame"][i].get<double>()) > CommandArguments::Bounds::Coordinate)
                bad("displays", "frames lie within ±1000000 points");
        for (int i : {2, 3})
            if (d["frame"][i].get<double>() <= 0 ||
                d["frame"][i].get<double>() > CommandArguments::Bounds::Extent)
                bad("displays", "frames need a size from 1 to 16384 points");
        // A display in session.json replaces the default list and inherits nothing from it, so an
        // absent scale counts as 1 here.
        double scale = d.value("scale", 1.0);
        if (scale != 1 && scale != 2)
            bad("displays", "scale must be 1 or 2");
        // Null is accepted for uuid and builtIn and means the same to this check as leaving the
        // key out. It can arrive from the file because a merge patch removes nulls from objects
        // but copies arrays as they are.
        if (d.contains("uuid") && !d["uuid"].is_string() && !d["uuid"].is_null())
            bad("displays", "uuid must be a string or null");
        if (d.contains("builtIn") && !d["builtIn"].is_boolean() && !d["builtIn"].is_null())
            bad("displays", "builtIn must be a Boolean or null");
        if (d.contains("displayId") &&
            (!d["displayId"].is_number_integer() || d["displayId"].get<std::int64_t>() < 1 ||
             d["displayId"].get<std::int64_t>() > UINT32_MAX))
            bad("displays", "displayId must be an integer from 1 to " + std::to_string(UINT32_MAX));
    }
    // A display without an id takes the one after its predecessor's (Displays::list); two displays
    // with one id would make every command that names a display ambiguous.
    std::set<std::int64_t> ids;
    // Ids absent, 5, absent become 1, 5, 6. Ids 2, absent, 3 become 2, 3, 3 and are refused,
    // although the two written ones differ. An absent id after 4294967295 would be 4294967296,
    // which is out of range and refused too.
    std::int64_t next = 1;
    for (const auto &d : v["displays"]) {
        const std::int64_t id = d.contains("displayId") ? d["displayId"].get<std::int64_t>() : next;
        if (id > UINT32_MAX || !ids.insert(id).second)
            bad("displays", "displayId " + std::to_string(id) + " is not unique");
        next = id + 1;
    }
}

void validateTrust(const nlohmann::json &v) {
    // Finding trust.default also proves that `trust` is an object, which the key check below
    // needs.
    expect(v, "trust.default", nlohmann::json::value_t::boolean);
    expect(v, "trust.entries", nlohmann::json::value_t::array);
    onlyKeys(v["trust"], "trust", {"default", "entries", "codeIdentity"});
    for (const auto &e : v["trust"]["entries"]) {
        // A sha256 alone is not enough: it can only accompany a bundleId or a path.
        if (!e.is_object() || (!e.contains("bundleId") && !e.contains("path")))
            bad("trust.entries", "entries need a bundleId or a path");
        onlyKeys(e, "trust.entries", {"bundleId", "path", "sha256", "trusted"});
        for (const char *key : {"bundleId", "path", "sha256"})
            if (e.contains(key) && !e[key].is_string())
                bad("trust.entries", std::string(key) + " must be a string");
        if (e.contains("trusted") && !e["trusted"].is_boolean())
            bad("trust.entries", "trusted must be a Boolean");
    }
    expect(v, "trust.codeIdentity", nlohmann::json::value_t::boolean);
}

} // namespace

// Holds a value for each setting that `validate` requires, so a session without session.json is
// valid. A new required setting has to be added here, to the key list in `validate` and to its
// checks; leaving out the first makes every load without it in the file fail. runtimeDirectory is
// absent because it is optional.
nlohmann::json SessionConfig::defaults() {
    return {
        {"userName", ""},
        {"language", "zh-Hans"},
        {"AppleLanguages", {"zh-Hans"}},
        {"displays",
         {{{"frame", {0, 0, 1440, 900}},
           {"scale", 1},
           {"builtIn", true},
           {"uuid", "37D8832A-2D66-02CA-B9F7-8F30A301B230"},
           {"displayId", 1}}}},
        {"menuBarHeight", 25},
        {"dock", {{"orientation", "bottom"}, {"size", 64}, {"autohide", false}}},
        {"trust", {{"default", false}, {"entries", nlohmann::json::array()}, {"codeIdentity", false}}},
        {"osVersion", "15.0"},
        {"layout", "us"},
        {"doubleClickInterval", 0.5},
        {"appearance", "light"},
        {"reduceMotion", false},
        {"voiceOver", false},
        {"tapTimeout", 1.0},
        {"axMessagingTimeout", WindowWire::DefaultMessagingTimeout},
        {"dropUntrustedPosts", true},
        {"revokeInvalidatesTaps", true},
        {"withholdKeysUnderSecureInput", true},
        {"cooperativeActivation", true},
        {"systemSwitcher", true},
        {"autorepeat", {{"delay", 0.4}, {"interval", 0.04}}},
        {"fnKeysAddFlags", true},
        {"fullScreenShortcut", false},
        {"standIns", {{"finder", {{"enabled", true}, {"windows", 1}}}}},
        {"policies", nlohmann::json::object()},
        {"deliveryLog", false},
        {"logLevel", "default"},
        {"qtPlatform", "offscreen"},
        {"idleExitSeconds", 2.0},
    };
}

// The order within a group matters: `expect` proves that a value exists and has its type, and only
// then do `within`, `onlyKeys` and direct reads use it.
void SessionConfig::validate(const nlohmann::json &v) {
    using T = nlohmann::json::value_t;
    // Comes first, so a misspelt key is named as such before any other check runs.
    onlyKeys(v, "",
             {"userName",
              "language",
              "AppleLanguages",
              "displays",
              "menuBarHeight",
              "dock",
              "trust",
              "osVersion",
              "layout",
              "doubleClickInterval",
              "appearance",
              "reduceMotion",
              "voiceOver",
              "tapTimeout",
              "axMessagingTimeout",
              "dropUntrustedPosts",
              "revokeInvalidatesTaps",
              "withholdKeysUnderSecureInput",
              "cooperativeActivation",
              "systemSwitcher",
              "autorepeat",
              "fnKeysAddFlags",
              "fullScreenShortcut",
              "standIns",
              "policies",
              "deliveryLog",
              "logLevel",
              "qtPlatform",
              "idleExitSeconds",
              "runtimeDirectory"});
    expect(v, "userName", T::string);
    expect(v, "language", T::string);
    expect(v, "AppleLanguages", T::array);
    for (const auto &l : v["AppleLanguages"])
        if (!l.is_string())
            bad("AppleLanguages", "must hold strings");
    validateDisplays(v);
    expect(v, "menuBarHeight", T::number_float);
    within(v, "menuBarHeight", 0, 100);
    expect(v, "dock.orientation", T::string);
    // `dock` is known to be an object by now, since `expect` has found dock.orientation in it.
    onlyKeys(v["dock"], "dock", {"orientation", "size", "autohide"});
    std::string o = v["dock"]["orientation"];
    if (o != "bottom" && o != "left" && o != "right")
        bad("dock.orientation", "must be bottom, left or right");
    expect(v, "dock.size", T::number_float);
    within(v, "dock.size", 0, 256);
    expect(v, "dock.autohide", T::boolean);
    validateTrust(v);
    expect(v, "osVersion", T::string);
    int major = 0, minor = 0, patch = 0;
    // One number is enough: "15" and "15.0" both pass, with the parts not given left at 0. "0.9"
    // fails because its major version is not above 0.
    if (std::sscanf(v["osVersion"].get<std::string>().c_str(), "%d.%d.%d", &major, &minor, &patch) < 1 ||
        major <= 0)
        bad("osVersion", "must look like \"15.0\"");
    expect(v, "layout", T::string);
    std::string layout = v["layout"];
    if (layout != "us" && layout != "deadkeys" && layout != "azerty" && layout != "none")
        bad("layout", "must be us, deadkeys, azerty or none");
    expect(v, "doubleClickInterval", T::number_float);
    // Zero is excluded but any fraction above it is allowed, up to and including 5 seconds.
    within(v, "doubleClickInterval", 0, 5, true);
    expect(v, "appearance", T::string);
    if (v["appearance"] != "light" && v["appearance"] != "dark")
        bad("appearance", "must be light or dark");
    expect(v, "reduceMotion", T::boolean);
    expect(v, "voiceOver", T::boolean);
    expect(v, "tapTimeout", T::number_float);
    within(v, "tapTimeout", 0, 60, true);
    expect(v, "axMessagingTimeout", T::number_float);
    within(v, "axMessagingTimeout", 0, WindowWire::MaxMessagingTimeout, true);
    expect(v, "dropUntrustedPosts", T::boolean);
    expect(v, "revokeInvalidatesTaps", T::boolean);
    expect(v, "withholdKeysUnderSecureInput", T::boolean);
    expect(v, "cooperativeActivation", T::boolean);
    expect(v, "systemSwitcher", T::boolean);
    expect(v, "autorepeat.delay", T::number_float);
    expect(v, "autorepeat.interval", T::number_float);
    onlyKeys(v["autorepeat"], "autorepeat", {"delay", "interval"});
    // A delay of 0 is valid, while the interval between repeats has to be above 0.
    within(v, "autorepeat.delay", 0, 10);
    within(v, "autorepeat.interval", 0, 10, true);
    expect(v, "fnKeysAddFlags", T::boolean);
    expect(v, "fullScreenShortcut", T::boolean);
    expect(v, "standIns.finder.enabled", T::boolean);
    // A count, so it must be an integer in the file; `within` then limits it to 0 to 16.
    expect(v, "standIns.finder.windows", T::number_integer);
    onlyKeys(v["standIns"], "standIns", {"finder"});
    onlyKeys(v["standIns"]["finder"], "standIns.finder", {"enabled", "windows"});
    within(v, "standIns.finder.windows", 0, 16);
    validatePolicies(v);
    expect(v, "deliveryLog", T::boolean);
    expect(v, "logLevel", T::string);
    if (v["logLevel"] != "default" && v["logLevel"] != "debug")
        bad("logLevel", "must be default or debug");
    expect(v, "qtPlatform", T::string);
    expect(v, "idleExitSeconds", T::number_float);
    within(v, "idleExitSeconds", 0, 3600);
    // The one optional setting. `RuntimeFolder` records it in session.json for a root whose own
    // path is too long, so a later load has to accept it.
    if (v.contains("runtimeDirectory"))
        expect(v, "runtimeDirectory", T::string);
}

// `validatePolicies` spells out the same words in its error message, so a new policy has to be
// added in both places.
bool SessionConfig::isActivationPolicy(const std::string &value) {
    return value == "accept" || value == "refuse" || value == "accept-never" ||
           value == "accept-on-second-request" || value == "quit-on-activate" || value == "accept-after";
}

// Matched exactly, including letter case; the message in `validatePolicies` repeats these three
// words.
bool SessionConfig::isHidePolicy(const std::string &value) {
    return value == "accept" || value == "refuse" || value == "ignore";
}

SessionConfig SessionConfig::load(const std::filesystem::path &root) {
    SessionConfig c;
    c.values_ = defaults();
    std::ifstream in(root / "session.json");
    // A file that cannot be opened, usually because there is none, is no error: the defaults
    // stand.
    if (in) {
        nlohmann::json file;
        try {
            // The decoder's own error is turned into std::invalid_argument, the type `validate`
            // throws, so callers handle one kind of failure.
            file = Base::Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        } catch (const Base::Json::DecodeError &e) {
            throw std::invalid_argument(std::string("session.json is not valid JSON: ") + e.what());
        }
        if (!file.is_object())
            throw std::invalid_argument("session.json must hold an object");
        // A merge patch combines objects key by key, so {"dock": {"size": 48}} keeps the default
        // orientation. Arrays are replaced whole. A null removes the key, after which `validate`
        // reports a required one as missing.
        c.values_.merge_patch(file);
    }
    validate(c.values_);
    return c;
}

void SessionConfig::set(const std::string &key, const nlohmann::json &value) {
    // Changes go to a copy, so a refused value leaves both the settings and the generation as they
    // were.
    nlohmann::json next = values_;
    nlohmann::json *p = &next;
    std::stringstream path(key);
    std::string part;
    while (std::getline(path, part, '.')) {
        // Stops a path that runs through a plain value: "dock.size.x" fails because `size` is a
        // number. "foo.bar" fails too, since the step below has just created `foo` as null.
        if (!p->is_object())
            bad(key, "is not a setting");
        // An unknown last part is created here, and `validate` then refuses it through its key
        // lists.
        p = &(*p)[part];
    }
    *p = value;
    validate(next);
    values_ = std::move(next);
    // Counts accepted changes only, so an unchanged number means unchanged settings.
    ++generation_;
}

nlohmann::json SessionConfig::get(const std::string &key) const {
    // The empty key stands for the whole tree.
    if (key.empty())
        return values_;
    const nlohmann::json *p = &values_;
    std::stringstream path(key);
    std::string part;
    while (std::getline(path, part, '.')) {
        // Unlike `set`, reading must not create anything, so each part is looked up before it is
        // entered.
        if (!p->is_object() || !p->contains(part))
            bad(key, "is not a setting");
        p = &(*p)[part];
    }
    return *p;
}

// `key` is taken as one top-level name and is not split at dots. Nothing is validated here; that
// happens when the file is next loaded.
void SessionConfig::record(const std::filesystem::path &root, const std::string &key,
                           const nlohmann::json &value) {
    nlohmann::json file = nlohmann::json::object();
    {
        // The inner scope closes the file before it is opened again for writing.
        std::ifstream in(root / "session.json");
        if (in)
            file = Base::Json::parseOrNothing(std::string(std::istreambuf_iterator<char>(in), {}))
                       .value_or(nlohmann::json());
        // A missing, malformed or non-object file ends up as an empty object, so the result then
        // holds only the recorded key. Otherwise the other keys are kept.
        if (!file.is_object())
            file = nlohmann::json::object();
    }
    file[key] = value;
    std::ofstream out(root / "session.json", std::ios::trunc);
    out << file.dump(2) << "\n";
}

} // namespace SimDesktop

/*
 * Wire values in JSON become plain structs here, and a few are written back. Required fields are
 * read with `at`, which throws when the key is missing; optional ones use `value`, which falls
 * back to a default for a missing key but still throws when the field has an unsuitable type.
 * Displays and windows both decode their frames through `Rect`.
 */
#include "SimDesktop/Client/Types.h"

namespace SimDesktop {

// Without a `default` case, compilers can warn when a new role is not handled. The return after
// the switch covers values outside the enum.
const char *roleName(Role role) {
    switch (role) {
    case Role::App:
        return "app";
    case Role::Tap:
        return "tap";
    case Role::Tool:
        return "tool";
    case Role::Control:
        return "control";
    }
    return "app";
}

// Only `pid` is required.
AppRecord AppRecord::fromJson(const nlohmann::json &j) {
    AppRecord a;
    a.pid = j.at("pid").get<std::int32_t>();
    a.bundleId = j.value("bundleId", "");
    a.localizedName = j.value("localizedName", "");
    a.bundlePath = j.value("bundlePath", "");
    a.executablePath = j.value("executablePath", "");
    // The type of the default decides the type read: 0.0 keeps fractions of a second, where a
    // plain 0 would cut them off.
    a.launchDate = j.value("launchDate", 0.0);
    a.activationPolicy = static_cast<ActivationPolicy>(j.value("activationPolicy", 0));
    a.active = j.value("active", false);
    a.hidden = j.value("hidden", false);
    a.terminated = j.value("terminated", false);
    a.finishedLaunching = j.value("finishedLaunching", false);
    a.iconPath = j.value("iconPath", "");
    return a;
}

// Uses the same keys as `fromJson`, with the policy as its number, so a record survives the round
// trip; a key changed here must change there too.
nlohmann::json AppRecord::toJson() const {
    return {{"pid", pid},
            {"bundleId", bundleId},
            {"localizedName", localizedName},
            {"bundlePath", bundlePath},
            {"executablePath", executablePath},
            {"launchDate", launchDate},
            {"activationPolicy", static_cast<int>(activationPolicy)},
            {"active", active},
            {"hidden", hidden},
            {"terminated", terminated},
            {"finishedLaunching", finishedLaunching},
            {"iconPath", iconPath}};
}

TapRecord TapRecord::fromJson(const nlohmann::json &j) {
    TapRecord t;
    t.eventTapID = j.at("eventTapID").get<std::uint32_t>();
    t.tapPoint = j.at("tapPoint").get<std::uint32_t>();
    t.options = j.at("options").get<std::uint32_t>();
    t.eventsOfInterest = j.at("eventsOfInterest").get<std::uint64_t>();
    t.tappingProcess = j.at("tappingProcess").get<std::int32_t>();
    // The latencies and the tapped process may be missing and then read as 0; the other fields
    // must be there.
    t.processBeingTapped = j.value("processBeingTapped", 0);
    t.enabled = j.at("enabled").get<bool>();
    t.minUsecLatency = j.value("minUsecLatency", 0.0);
    t.avgUsecLatency = j.value("avgUsecLatency", 0.0);
    t.maxUsecLatency = j.value("maxUsecLatency", 0.0);
    return t;
}

// Takes the numbers by position: [0, 25, 1440, 875] gives x 0, y 25, width 1440, height 875. A
// shorter array throws, and elements past the fourth are ignored.
Rect Rect::fromJson(const nlohmann::json &j) {
    return {j.at(0).get<double>(), j.at(1).get<double>(), j.at(2).get<double>(), j.at(3).get<double>()};
}

nlohmann::json Rect::toJson() const {
    // Four numbers in braces make a JSON array; an object would need pairs that start with a
    // string.
    return {x, y, width, height};
}

Display Display::fromJson(const nlohmann::json &j) {
    Display d;
    d.displayId = j.at("displayId").get<std::uint32_t>();
    // A missing key and a null both leave the optional empty. `contains` must come first, as `[]`
    // on a const object may not be used with an absent key.
    if (j.contains("uuid") && j["uuid"].is_string())
        d.uuid = j["uuid"].get<std::string>();
    if (j.contains("builtIn") && j["builtIn"].is_boolean())
        d.builtIn = j["builtIn"].get<bool>();
    d.scale = j.value("scale", 1.0);
    // All four frames come from the wire; none is worked out from another, so no y axis is flipped
    // here.
    d.frame = Rect::fromJson(j.at("frame"));
    d.visibleFrame = Rect::fromJson(j.at("visibleFrame"));
    d.cgFrame = Rect::fromJson(j.at("cgFrame"));
    d.cgVisibleFrame = Rect::fromJson(j.at("cgVisibleFrame"));
    d.main = j.value("main", false);
    return d;
}

WindowRecord WindowRecord::fromJson(const nlohmann::json &j) {
    WindowRecord w;
    w.windowId = j.at("windowId").get<std::uint32_t>();
    w.ownerPid = j.at("ownerPid").get<std::int32_t>();
    w.frame = Rect::fromJson(j.at("frame"));
    w.level = j.value("level", 0);
    // Unlike the other flags, a missing `visible` means true.
    w.visible = j.value("visible", true);
    w.clickThrough = j.value("clickThrough", false);
    w.title = j.value("title", "");
    return w;
}

// Every field is required, so the struct's own defaults are not used to fill gaps.
SystemSettings SystemSettings::fromJson(const nlohmann::json &j) {
    SystemSettings s;
    s.doubleClickInterval = j.at("doubleClickInterval").get<double>();
    s.reduceMotion = j.at("reduceMotion").get<bool>();
    s.appearance = j.at("appearance").get<std::string>();
    s.preferredLanguages = j.at("preferredLanguages").get<std::vector<std::string>>();
    s.voiceOver = j.at("voiceOver").get<bool>();
    return s;
}

TranslateResult TranslateResult::fromJson(const nlohmann::json &j) {
    TranslateResult t;
    t.status = j.at("status").get<std::int32_t>();
    // Characters arrive as UTF-16 unit numbers, which keeps surrogates intact: [55357, 56832]
    // becomes the two units of one emoji.
    for (auto unit : j.at("characters").get<std::vector<std::uint16_t>>())
        t.characters.push_back(static_cast<char16_t>(unit));
    t.deadKeyState = j.at("deadKeyState").get<std::uint32_t>();
    return t;
}

AppCommand AppCommand::fromJson(const nlohmann::json &j) {
    AppCommand c;
    c.command = j.at("command").get<std::string>();
    c.hasVisibleWindows = j.value("hasVisibleWindows", false);
    // Commands without documents may omit the list, which leaves `urls` empty.
    if (j.contains("urls"))
        c.urls = j["urls"].get<std::vector<std::string>>();
    return c;
}

} // namespace SimDesktop

/*
 * Turns a configuration document into JSON text in one pass over its fields. `encode` writes the
 * top-level object and hands each section to a `write` overload, which passes nested scopes,
 * rules, shortcuts and strokes on to further overloads, through `writeList` where they form a
 * list. They all append to the one Writer that `encode` owns, so the order of the calls is the
 * order of the bytes. A function that opens an object or array also closes it, and a `key` call
 * must be followed by exactly one value.
 */
#include "Quenlar/ConfigurationDocumentEncoder.h"

#include "Base/JsonWriter.h"
#include "Quenlar/ConfigurationDocument.h"

namespace Quenlar::ConfigurationDocumentEncoder {

namespace {

using Base::Json::Writer;

// Each section below writes its keys in byte order ("keyCode" < "keyLabel" < "keyModifiers").
// Declared first, so that the list writer finds every one of them.
void write(Writer &out, const LunketCore::Shortcut &shortcut);
void write(Writer &out, const LunketCore::AppScope &scope);
void write(Writer &out, const LunketCore::MappingRule &rule);
void write(Writer &out, const TrackpadScope &scope);
void write(Writer &out, const Trelkit::Mapping &mapping);
void write(Writer &out, const Sorvik::MouseGestureRule &rule);

// The text is kept in a local so that the view handed to the writer points at live characters
// during the call.
void writeID(Writer &out, const Base::Uuid &id) {
    const auto text = id.text();
    out.member("id", std::string_view(text.data(), text.size()));
}

void write(Writer &out, const LunketCore::Shortcut &shortcut) {
    out.beginObject();
    out.member("keyCode", shortcut.keyCode());
    out.member("keyLabel", shortcut.keyLabel());
    out.member("modifiers", shortcut.modifiers());
    out.endObject();
}

void write(Writer &out, const LunketCore::AppScope &scope) {
    out.beginObject();
    out.member("id", scope.id);
    out.member("name", scope.name);
    out.member("path", scope.path);
    out.endObject();
}

void write(Writer &out, const TrackpadScope &scope) {
    out.beginObject();
    out.member("id", scope.id);
    out.member("name", scope.name);
    out.endObject();
}

void write(Writer &out, const LunketCore::InputPreferences &input) {
    out.beginObject();
    out.member("appSwitcherEnabled", input.appSwitcherEnabled);
    out.member("arrows", input.arrows);
    out.member("capsControl", input.capsControl);
    out.member("enabled", input.enabled);
    out.member("keyboardEnabled", input.keyboardEnabled);
    out.member("mouseEnabled", input.mouseEnabled);
    out.member("reverseHorizontal", input.reverseHorizontal);
    out.member("reverseVertical", input.reverseVertical);
    // A name that is a prefix of another sorts first, so "smooth" goes before "smoothing".
    out.member("smooth", input.smooth);
    out.member("smoothing", input.smoothing);
    out.member("speed", input.speed);
    out.endObject();
}

void write(Writer &out, const LunketCore::MappingRule &rule) {
    out.beginObject();
    // An unset action leaves the key out instead of writing null: the schema allows only action
    // names here, and a missing key means that `target` is sent.
    if (rule.action)
        out.member("action", rule.action->rawValue());
    out.member("applicationBundleID", rule.applicationBundleID);
    out.member("bundleID", rule.bundleID);
    out.member("enabled", rule.enabled);
    out.member("hideOnRepeat", rule.hideOnRepeat);
    writeID(out, rule.id);
    out.member("name", rule.name);
    out.member("note", rule.note);
    out.member("resource", rule.resource);
    out.key("source");
    write(out, rule.source);
    out.key("target");
    write(out, rule.target);
    // Left out when unset, like the action; a missing trigger reads as singlePress.
    if (rule.trigger)
        out.member("trigger", rule.trigger->rawValue());
    out.endObject();
}

// The call to `write` finds only overloads declared above this template, because the item types
// belong to other namespaces and argument-dependent lookup does not search this one. A new kind of
// list item therefore needs its overload declared before this point, even if the body comes later.
template <typename Item> void writeList(Writer &out, std::string_view name, const std::vector<Item> &items) {
    out.key(name);
    out.beginArray();
    for (const auto &item : items)
        write(out, item);
    out.endArray();
}

void write(Writer &out, const LunketCore::Configuration &keyboard) {
    out.beginObject();
    writeList(out, "apps", keyboard.apps);
    out.member("enabled", keyboard.enabled);
    writeList(out, "rules", keyboard.rules);
    out.member("terminalPresetsVersion", keyboard.terminalPresetsVersion);
    out.member("version", keyboard.version);
    out.endObject();
}

void write(Writer &out, const Trelkit::Mapping &mapping) {
    out.beginObject();
    out.member("action", mapping.action.rawValue());
    out.member("applicationBundleID", mapping.applicationBundleID);
    out.member("bundleID", mapping.bundleID);
    out.member("enabled", mapping.enabled);
    // The gesture has no overload of its own: its object is written in place, between "enabled"
    // and "hideOnRepeat".
    out.key("gesture");
    out.beginObject();
    out.member("fingers", mapping.gesture.fingers);
    out.member("motion", mapping.gesture.motion.rawValue());
    out.endObject();
    out.member("hideOnRepeat", mapping.hideOnRepeat);
    writeID(out, mapping.id);
    // These three describe the shortcut that is sent, while "modifiers" below holds the keys that
    // must be down during the gesture.
    out.member("keyCode", mapping.keyCode);
    out.member("keyLabel", mapping.keyLabel);
    out.member("keyModifiers", mapping.keyModifiers);
    out.member("modifiers", mapping.modifiers);
    out.member("note", mapping.note);
    out.member("resource", mapping.resource);
    out.member("showCursor", mapping.showCursor);
    out.endObject();
}

void write(Writer &out, const TrackpadConfiguration &trackpad) {
    out.beginObject();
    writeList(out, "apps", trackpad.apps);
    out.member("enabled", trackpad.enabled);
    writeList(out, "mappings", trackpad.mappings);
    out.member("presetVersion", trackpad.presetVersion);
    out.member("threshold", trackpad.threshold);
    out.endObject();
}

void write(Writer &out, const Sorvik::MouseStroke &stroke) {
    out.beginObject();
    out.key("points");
    out.beginArray();
    // Each point is a bare pair, so position alone tells the coordinates apart: x must come first,
    // as the schema describes it.
    for (const auto &point : stroke.points()) {
        out.beginArray();
        out.value(point.x);
        out.value(point.y);
        out.endArray();
    }
    out.endArray();
    out.endObject();
}

void write(Writer &out, const Sorvik::MouseGestureRule &rule) {
    out.beginObject();
    out.member("action", rule.action.rawValue());
    out.member("applicationBundleID", rule.applicationBundleID);
    out.member("bundleID", rule.bundleID);
    out.member("button", rule.button.rawValue());
    out.member("enabled", rule.enabled);
    out.member("hideOnRepeat", rule.hideOnRepeat);
    writeID(out, rule.id);
    out.member("modifiers", rule.modifiers);
    out.member("name", rule.name);
    out.member("note", rule.note);
    out.member("pattern", rule.pattern.rawValue());
    // Written only when a stroke was recorded. It stands before "resource" because "rec" sorts
    // before "res".
    if (rule.recordedStroke) {
        out.key("recordedStroke");
        write(out, *rule.recordedStroke);
    }
    out.member("resource", rule.resource);
    out.key("shortcut");
    write(out, rule.shortcut);
    out.endObject();
}

void write(Writer &out, const Sorvik::MouseGestureConfiguration &mouseGestures) {
    out.beginObject();
    writeList(out, "apps", mouseGestures.apps);
    out.member("enabled", mouseGestures.enabled);
    out.member("minimumDistance", mouseGestures.minimumDistance);
    writeList(out, "rules", mouseGestures.rules);
    out.member("showTrail", mouseGestures.showTrail);
    out.member("version", mouseGestures.version);
    out.endObject();
}

} // namespace

std::string encode(const ConfigurationDocument &document) {
    Writer out;
    // About what each item takes as the program lays it out, a little over rather than under.
    std::size_t points = 0;
    // Recorded points are counted apart, since one stroke can far outgrow the flat allowance for
    // its rule.
    for (const auto &rule : document.mouseGestures.rules)
        if (rule.recordedStroke)
            points += rule.recordedStroke->points().size();
    // For example, 20 keyboard rules, 10 trackpad mappings and 5 mouse rules with a single stroke
    // of 64 points reserve 16384 + 512 * 35 + 64 * 64 = 38400 bytes.
    out.reserve(16'384 +
                512 * (document.keyboard.rules.size() + document.trackpad.mappings.size() +
                       document.mouseGestures.rules.size()) +
                64 * points);
    out.beginObject();
    // In byte order "$" comes before "_", and "_" before the lower-case letters, which puts these
    // two keys ahead of the sections.
    out.member("$schema", document.schema);
    out.key("_guide");
    out.beginObject();
    // The map already iterates in byte order of its keys, so the guide needs no sorting here.
    for (const auto &[name, text] : document._guide)
        out.member(name, text);
    out.endObject();
    out.key("input");
    write(out, document.input);
    out.key("keyboard");
    write(out, document.keyboard);
    out.key("mouseGestures");
    write(out, document.mouseGestures);
    out.member("schemaVersion", document.schemaVersion);
    out.key("trackpad");
    write(out, document.trackpad);
    out.endObject();
    return out.take();
}

} // namespace Quenlar::ConfigurationDocumentEncoder

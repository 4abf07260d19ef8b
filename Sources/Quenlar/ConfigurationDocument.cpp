/*
 * Reads, checks and writes the whole configuration as one JSON document. Decoding goes from the
 * size cap through parsing and building the sections to a check of their values; encoding checks
 * the values first, then the size of the finished text. Both directions share the same validation
 * and cap, so text that this code would refuse for its values or size is not handed out for
 * saving.
 */
#include "Quenlar/ConfigurationDocument.h"

#include "LunketCore/ConfigurationError.h"
#include "LunketCore/SettingsFile.h"
#include "LunketCore/TerminalPresets.h"
#include "Quenlar/ConfigurationDocumentEncoder.h"
#include "Quenlar/ConfigurationGuide.h"
#include "SystemValues/EventConstants.h"

#include <cmath>
#include <utility>

namespace Quenlar {

namespace {

// Used for the version found in a file and for the one held by a document, so both report the same
// text.
const char *const versionMessage = "不支持此配置版本，请升级 Tavrin。";
const char *const sizeMessage = LunketCore::SettingsFile::tooLargeMessage;

[[noreturn]] void fail(std::string message) {
    throw LunketCore::ConfigurationError::invalid(std::move(message));
}

// The presets are installed into an existing configuration, so this helper gives the constructor's
// initializer list a finished value.
LunketCore::Configuration defaultKeyboard() {
    LunketCore::Configuration keyboard;
    LunketCore::TerminalPresets::install(keyboard);
    return keyboard;
}

// One flag outside `ModifierMask` refuses the shortcut, even when its other modifiers are valid.
bool validShortcut(const LunketCore::Shortcut &shortcut) {
    return shortcut.keyCode() <= ConfigurationDocument::highestKeyCode &&
           (shortcut.modifiers() & ~SystemValues::EventFlag::ModifierMask) == 0;
}

std::map<std::string, std::string> decodeGuide(const Base::Json::Reader &reader) {
    reader.expectObject();
    // The keys arrive sorted, so each entry belongs at the end of the map and the hint spares a
    // search.
    std::map<std::string, std::string> guide;
    // Every key is wanted, so this is the one object that is iterated; nlohmann's key order makes
    // the first bad value the same on every read.
    for (const auto &[key, value] : reader.value().items())
        guide.emplace_hint(guide.end(), key,
                           Base::Json::Reader(value, Base::Json::childPath(reader.path(), key)).string());
    return guide;
}

} // namespace

// Members not listed here start from the initializers in their class.
ConfigurationDocument::ConfigurationDocument()
    : _guide(ConfigurationGuide::fields()), keyboard(defaultKeyboard()),
      mouseGestures(Sorvik::MouseGestureConfiguration::presets()) {}

ConfigurationDocument::ConfigurationDocument(std::string schema, std::map<std::string, std::string> guide,
                                             LunketCore::InputPreferences input,
                                             LunketCore::Configuration keyboard,
                                             TrackpadConfiguration trackpad,
                                             Sorvik::MouseGestureConfiguration mouseGestures)
    : schema(std::move(schema)), _guide(std::move(guide)), input(input), keyboard(std::move(keyboard)),
      trackpad(std::move(trackpad)), mouseGestures(std::move(mouseGestures)) {}

ConfigurationDocument ConfigurationDocument::decode(std::string_view bytes) {
    // Checked before parsing, so an oversized text costs no parse; exactly `sizeCap` bytes still
    // pass.
    if (bytes.size() > sizeCap)
        fail(sizeMessage);
    const auto json = Base::Json::parse(bytes);
    auto document = fromJson(Base::Json::Reader(json));
    // Building the document settles its structure and version; ranges and shortcuts are checked
    // only here.
    document.validate();
    return document;
}

void ConfigurationDocument::validate() const {
    if (schemaVersion != currentVersion)
        fail(versionMessage);
    // Asked as "not within the range" so that a NaN smoothing, which fails both comparisons, is
    // refused too. The ends themselves pass: 0.2 and 3, 0 and 1.
    if (!(std::isfinite(input.speed) && input.speed >= 0.2 && input.speed <= 3) ||
        !(input.smoothing >= 0 && input.smoothing <= 1))
        fail("鼠标速度须在 0.2–3，平滑度须在 0–1。");
    // The sections check their own rules before the shortcuts are looked at, so a section's
    // message comes first when both are wrong.
    keyboard.validate();
    trackpad.validate();
    mouseGestures.validate();
    // One message for every shortcut, so the order of the checks cannot show.
    const auto shortcutMessage = "快捷键 keyCode 或 modifiers 无效。";
    // A keyboard rule maps one shortcut to another and needs both checked; a gesture rule has only
    // the one it sends.
    for (const auto &rule : keyboard.rules)
        if (!validShortcut(rule.source) || !validShortcut(rule.target))
            fail(shortcutMessage);
    for (const auto &rule : mouseGestures.rules)
        if (!validShortcut(rule.shortcut))
            fail(shortcutMessage);
}

std::string ConfigurationDocument::encoded() const {
    // Runs on the document as it stands now, so a bad value throws before any text is made.
    validate();
    // A file over the cap could be written but never read again: the next start would find no
    // usable configuration. Refusing it makes the save fail visibly while the last good file stays.
    auto bytes = ConfigurationDocumentEncoder::encode(*this);
    if (bytes.size() > sizeCap)
        fail(sizeMessage);
    return bytes;
}

Base::Json::Value ConfigurationDocument::toJson() const {
    // Uses the same keys as `fromJson`; a section added or renamed on one side must change on the
    // other. Nothing is validated here.
    return {{"$schema", schema},
            {"schemaVersion", schemaVersion},
            {"_guide", _guide},
            {"input", input.toJson()},
            {"keyboard", keyboard.toJson()},
            {"trackpad", trackpad.toJson()},
            {"mouseGestures", mouseGestures.toJson()}};
}

ConfigurationDocument ConfigurationDocument::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    auto schema = reader.optionalString("$schema").value_or(std::string(defaultSchema));
    const auto version = reader.requiredInteger<std::int64_t>("schemaVersion");
    // Tested before the sections are read, so a file of a newer layout is refused for its version
    // and not for some section that looks wrong. Versions from `oldestReadableVersion` up to the
    // current one go on.
    if (version < oldestReadableVersion || version > currentVersion)
        fail(versionMessage);
    // A file without a guide gets the built-in texts; one that has a guide keeps its own entries,
    // with nothing merged in.
    auto guide = reader.has("_guide") ? decodeGuide(reader.required("_guide")) : ConfigurationGuide::fields();
    auto input = LunketCore::InputPreferences::fromJson(reader.required("input"));
    auto keyboard = LunketCore::Configuration::fromJson(reader.required("keyboard"));
    auto trackpad = TrackpadConfiguration::fromJson(reader.required("trackpad"));
    auto mouseGestures = Sorvik::MouseGestureConfiguration::fromJson(reader.required("mouseGestures"));
    // The version read is not passed on: the document keeps its member's initial value, and
    // `validate` accepts only `currentVersion`.
    return ConfigurationDocument(std::move(schema), std::move(guide), input, std::move(keyboard),
                                 std::move(trackpad), std::move(mouseGestures));
}

} // namespace Quenlar

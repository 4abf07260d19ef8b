/*
 * Builds the JSON Schema that lets editors check and complete the configuration file, and installs
 * it in a folder. `schema` puts the root together from one function per section; shapes that are
 * referred to by name go under "$defs" and are reached through `reference`. Small helpers give the
 * recurring property forms, and `object` derives the list of required keys. `data` turns the tree
 * into bytes, and both `install` forms compare those bytes with the file in place and write only
 * when they differ.
 */
#include "Quenlar/ConfigurationSchema.h"

#include "Base/Files.h"
#include "Base/Json.h"
#include "Domvel/Action.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Sorvik/MousePattern.h"
#include "SystemValues/EventConstants.h"
#include "Trelkit/Motion.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>
#include <utility>
#include <vector>

namespace Quenlar::ConfigurationSchema {

namespace {

using Base::Json::Value;

// Every object an editor sees is closed: "required" lists each property not named optional, and
// keys the reader would drop silently are flagged.
Value object(std::string_view description, Value properties,
             std::initializer_list<std::string_view> optional = {}) {
    // The list has to be gathered before `properties` is moved into the result. In the keyboard
    // section, where only "terminalPresetsVersion" is optional, it becomes apps, enabled, rules,
    // version. An optional name that matches no property has no effect, so a misspelt one leaves
    // its property required.
    auto required = Value::array();
    for (const auto &[key, _] : properties.items()) // the object's own order: sorted by bytes
        if (std::find(optional.begin(), optional.end(), key) == optional.end())
            required.push_back(key);
    return {{"type", "object"},
            {"description", description},
            {"properties", std::move(properties)},
            {"required", std::move(required)},
            {"additionalProperties", false}};
}

Value array(std::string_view description, Value items) {
    return {{"type", "array"}, {"description", description}, {"items", std::move(items)}};
}

// "default" is a hint that editors can show or insert; checking against the schema does not fill
// in a missing key.
Value enabled(std::string_view description, bool byDefault) {
    return {{"type", "boolean"}, {"description", description}, {"default", byDefault}};
}

Value string(std::string_view description) {
    return {{"type", "string"}, {"description", description}};
}

// "shortcut" becomes "#/$defs/shortcut". The name is not checked here, so it must match a key of
// the definitions in `schema`.
Value reference(std::string_view definition) {
    return {{"$ref", "#/$defs/" + std::string(definition)}};
}

// In this schema dialect "format" is an annotation by default, so an editor may accept a string
// here that is not a UUID.
Value uuid() {
    return {{"type", "string"},
            {"format", "uuid"},
            {"description", "唯一规则 ID，新增规则时生成 UUID，编辑时保留。"}};
}

Value modifiers() {
    // Every combination of Shift, Control, Option and Command: the multiples of the lowest bit.
    constexpr std::uint64_t lowest = SystemValues::EventFlag::Shift;
    // With the four values named in the description, the steps run from 0 to 15 * 131072 =
    // 1966080, which makes 16 values. The bound is inclusive so that all four keys together are
    // allowed. Counting this way works only because the four flags are neighbouring bits; a flag
    // outside that run would bring in values with meaningless bits between.
    auto values = Value::array();
    for (std::uint64_t value = 0; value <= SystemValues::EventFlag::ModifierMask; value += lowest)
        values.push_back(value);
    return {{"type", "integer"},
            {"description",
             "修饰键位掩码：Shift=131072、Control=262144、Option=524288、Command=1048576；组合相加。"},
            {"enum", std::move(values)},
            {"default", 0}};
}

Value keyCode() {
    return {{"type", "integer"},
            {"description", "macOS 虚拟键码。常见键码见配置文件的 _guide.keyCodes。"},
            {"minimum", 0},
            {"maximum", ConfigurationDocument::highestKeyCode}};
}

// Gives the stored names in catalogue order, so a case added to a catalogue appears in the schema
// without an edit here.
template <typename Catalogue> Value names(const Catalogue &cases) {
    auto values = Value::array();
    for (const auto &item : cases)
        values.push_back(item.rawValue());
    return values;
}

// Takes the schema by value, so the caller's object stays as it was and calls can be nested around
// `string`. `withDefault` works the same way.
Value withEnum(Value schema, Value values) {
    schema["enum"] = std::move(values);
    return schema;
}

Value withDefault(Value schema, Value value) {
    schema["default"] = std::move(value);
    return schema;
}

Value actionNames() {
    return names(Domvel::Action::allCases());
}

Value shortcutDefinition() {
    return object("快捷键：keyCode 和 modifiers 决定行为，keyLabel 只用于显示。",
                  {{"keyCode", keyCode()},
                   {"modifiers", modifiers()},
                   {"keyLabel", string("显示文字，例如 W、⌫、←。")}});
}

Value appDefinition() {
    return object("应用范围，用 Bundle ID 匹配，不依赖窗口标题。",
                  {{"id", string("应用 Bundle ID，例如 com.apple.finder。")},
                   {"name", string("应用显示名称。")},
                   {"path", string("本机应用路径，迁移到其它 Mac 后可能需调整。")}});
}

// "source" and "target" are required whatever the action is. Checks that span several fields or
// rules, such as duplicate sources, appear only in the description, because each property is
// constrained by itself. A global rule has a null or missing bundleID here, where trackpad and
// mouse rules use "*".
Value keyboardRuleDefinition() {
    return object(
        "键盘映射；同范围、同 source、同 trigger 不得重复，按一次与连按两次可以共存。source "
        "至少有一个修饰键，"
        "或为独立 Fn（keyCode=63、modifiers=0），且不能与 target 相同。",
        {{"id", uuid()},
         {"name", string("规则名称。")},
         {"enabled", enabled("启用此规则。", false)},
         {"bundleID",
          {{"type", {"string", "null"}},
           {"description", "缺省或 null 为全局；专属范围须先在 keyboard.apps 登记。"}}},
         {"action", withEnum(string("执行动作；省略时兼容旧配置，发送 target 快捷键。"), actionNames())},
         {"resource", string("目标应用路径或资源路径 / 网址。")},
         {"applicationBundleID", string("目标应用 Bundle ID，与生效范围 bundleID 无关。")},
         {"hideOnRepeat", enabled("目标应用已在前台时再次触发则隐藏。", false)},
         {"trigger",
          withEnum(string("触发方式：singlePress 按一次（默认）；doublePress 按系统双击速度连按两次。"
                          "若没有同键单击规则，超时后会把单击原样补发。"),
                   {"singlePress", "doublePress"})},
         {"source", reference("shortcut")},
         {"target", reference("shortcut")},
         {"note", string("用途和适用条件。")}},
        {"bundleID", "action", "resource", "applicationBundleID", "hideOnRepeat", "trigger", "note"});
}

// "modifiers" are the keys held during the gesture; "keyCode", "keyModifiers" and "keyLabel"
// describe the shortcut to send and are required even for other actions. That an unassigned
// gesture cannot be enabled is told in words only.
Value trackpadRuleDefinition() {
    // Both bounds come from TrackpadConfiguration, so the schema follows when the permitted finger
    // count changes.
    const Value fingers = {{"type", "integer"},
                           {"description", "手指数量。"},
                           {"minimum", TrackpadConfiguration::fewestFingers},
                           {"maximum", TrackpadConfiguration::mostFingers}};
    const auto motion =
        withEnum(string("手势类型；unassigned 为占位手势，不能启用。"), names(Trelkit::Motion::allCases()));
    return object(
        "触控板规则；同范围、手势和修饰键最多启用一条。",
        {{"id", uuid()},
         {"bundleID", withDefault(string("* 为全局，否则引用 trackpad.apps 的 ID。"), "*")},
         {"gesture", object("触控动作。", {{"fingers", fingers}, {"motion", motion}})},
         {"action", withEnum(string("执行动作，中文用途见 _guide.trackpad.action。"), actionNames())},
         {"enabled", enabled("启用此规则。", false)},
         {"modifiers", modifiers()},
         {"keyCode", keyCode()},
         {"keyModifiers", modifiers()},
         {"keyLabel", string("action=shortcut 时的目标快捷键显示文字。")},
         {"resource", string("目标应用路径或资源路径 / 网址。")},
         {"applicationBundleID", string("目标应用 Bundle ID。")},
         {"hideOnRepeat", enabled("前台应用再次触发则隐藏。", false)},
         {"note", string("用途备注。")},
         {"showCursor", enabled("执行成功后在光标位置显示短暂圆环。", false)}},
        {"resource", "applicationBundleID", "hideOnRepeat", "note", "showCursor"});
}

Value mouseRuleDefinition() {
    // Built from the inside out: coordinate, point, list of points. Each level is moved into the
    // next and must not be used afterwards.
    auto coordinate = Value{{"type", "number"}, {"description", "坐标。"}, {"minimum", 0}, {"maximum", 1}};
    auto point = array("归一化坐标 [x,y]，x 向右，y 向下。", std::move(coordinate));
    // Equal minimum and maximum fix the length: [0.5, 0.25] passes, while one or three numbers are
    // flagged.
    point["minItems"] = 2;
    point["maxItems"] = 2;
    auto points = array("轨迹采样点。", std::move(point));
    // The same device requires exactly 64 samples, so a stroke shortened by hand to 63 points is
    // flagged.
    points["minItems"] = 64;
    points["maxItems"] = 64;
    const auto recordedStroke =
        object("建议在 Tavrin 内录制后原样保留；64 个归一化采样点。", {{"points", std::move(points)}});
    const Value button = {
        {"type", "integer"}, {"description", "1=鼠标右键，2=鼠标中键。"}, {"enum", {1, 2}}, {"default", 1}};
    // Unlike the other two kinds of rule, this one requires "resource" and "note". "pattern" is
    // required as well, even when a recorded stroke takes precedence over it.
    return object(
        "按住鼠标按钮画轨迹，松开执行。",
        {{"id", uuid()},
         {"name", string("规则名称。")},
         {"bundleID", withDefault(string("* 为全局，否则引用 mouseGestures.apps 的 ID。"), "*")},
         {"button", button},
         {"pattern", withEnum(string("按顺序绘制方向；存在 recordedStroke 时优先使用录制轨迹。"),
                              names(Sorvik::MousePattern::allCases()))},
         {"recordedStroke", recordedStroke},
         {"action", withEnum(string("执行动作，中文用途见 _guide.mouseGestures.action。"), actionNames())},
         {"enabled", enabled("启用此规则。", false)},
         {"modifiers", modifiers()},
         {"shortcut", reference("shortcut")},
         {"applicationBundleID", string("目标应用 Bundle ID。")},
         {"hideOnRepeat", enabled("前台应用再次触发则隐藏。", false)},
         {"resource",
          string("action=openResource 或 openApplication 时使用，本机绝对路径或完整 http(s) URL。")},
         {"note", string("用途备注。")}},
        {"recordedStroke", "applicationBundleID", "hideOnRepeat"});
}

// Every key here is required and unknown keys are flagged, so this list must match what the
// encoder writes for the section: a preference added there but not here would make the program's
// own file look wrong in an editor. The bounds and defaults are literals and have to be changed
// along with the real ones.
Value inputSection() {
    const Value speed = {{"type", "number"},
                         {"description", "滚动速度倍率。"},
                         {"minimum", 0.2},
                         {"maximum", 3},
                         {"default", 1}};
    const Value smoothing = {{"type", "number"},
                             {"description", "滚动平滑度。"},
                             {"minimum", 0},
                             {"maximum", 1},
                             {"default", 0.75}};
    return object("全局开关与输入偏好。",
                  {{"enabled", enabled("全局总开关。", true)},
                   {"keyboardEnabled", enabled("启用键盘模块。", true)},
                   {"appSwitcherEnabled", enabled("启用首字母应用切换，接管 Command-Tab。", false)},
                   {"mouseEnabled", enabled("启用鼠标模块。", true)},
                   {"capsControl", enabled("Caps Lock 替换为 Control。", true)},
                   {"arrows", enabled("Ctrl+H/J/K/L 映射为左/下/上/右。", true)},
                   {"reverseVertical", enabled("反转普通鼠标垂直滚动。", false)},
                   {"reverseHorizontal", enabled("反转普通鼠标水平滚动。", false)},
                   {"smooth", enabled("启用鼠标平滑滚动。", true)},
                   {"speed", speed},
                   {"smoothing", smoothing}});
}

Value keyboardSection() {
    const Value version = {{"type", "integer"}, {"const", 1}, {"description", "键盘格式版本。"}};
    // Accepts any marker from 0 up, where the format version above it must be exactly 1. The
    // marker may also be missing.
    const Value presets = {
        {"type", "integer"}, {"description", "历史预设迁移标记，请保留。"}, {"minimum", 0}, {"default", 3}};
    return object("自定义键盘映射。",
                  {{"version", version},
                   {"terminalPresetsVersion", presets},
                   {"enabled", enabled("自定义快捷键总开关。", true)},
                   {"apps", array("应用列表。", reference("app"))},
                   {"rules", array("键盘规则。", reference("keyboardRule"))}},
                  {"terminalPresetsVersion"});
}

Value trackpadSection() {
    // Optional, but when the key is present its value must be 1.
    const Value presetVersion = {
        {"type", "integer"}, {"const", 1}, {"description", "历史预设迁移标记，请保留。"}};
    const Value threshold = {{"type", "number"},
                             {"description", "滑动阈值，越小越灵敏。"},
                             {"minimum", TrackpadConfiguration::smallestThreshold},
                             {"maximum", TrackpadConfiguration::largestThreshold},
                             {"default", TrackpadConfiguration::defaultThreshold}};
    // Trackpad apps carry no path, so they cannot use the shared "app" definition: it requires
    // "path", and every app listed here would be flagged.
    const auto scope = object("应用范围。", {{"id", string("Bundle ID。")}, {"name", string("应用名称。")}});
    return object("触控板手势配置。",
                  {{"presetVersion", presetVersion},
                   {"enabled", enabled("启用触控板映射。", false)},
                   {"threshold", threshold},
                   {"apps", array("触控板应用列表。", scope)},
                   {"mappings", array("手势规则。", reference("trackpadRule"))}},
                  {"presetVersion"});
}

// No key is named optional, so all six must be present, including the version, which must be 1.
Value mouseGesturesSection() {
    const Value version = {{"type", "integer"}, {"const", 1}, {"description", "鼠标配置格式版本。"}};
    const Value distance = {{"type", "number"},
                            {"description", "触发手势的最小距离，单位为像素。"},
                            {"minimum", 16},
                            {"maximum", 100},
                            {"default", 28}};
    return object("鼠标手势配置。", {{"version", version},
                                     {"enabled", enabled("启用鼠标手势。", false)},
                                     {"showTrail", enabled("显示画出的轨迹。", true)},
                                     {"minimumDistance", distance},
                                     {"apps", array("应用列表。", reference("app"))},
                                     {"rules", array("鼠标规则。", reference("mouseRule"))}});
}

Value schema() {
    // These keys are the targets of `reference`. "shortcut" serves keyboard and mouse rules, and
    // "app" serves the app lists of both; renaming a key means changing each call that names it.
    Value definitions = {{"shortcut", shortcutDefinition()},
                         {"app", appDefinition()},
                         {"keyboardRule", keyboardRuleDefinition()},
                         {"trackpadRule", trackpadRuleDefinition()},
                         {"mouseRule", mouseRuleDefinition()}};
    // Only the current version passes, although the reader also takes 1 and 2: an older file is
    // flagged in an editor and still loads. The literal has to move together with
    // `ConfigurationDocument::currentVersion`.
    const Value schemaVersion = {
        {"type", "integer"}, {"const", 3}, {"description", "配置格式版本；版本 3 支持键盘连按两次触发。"}};
    // Not made with `object`, which would forbid unlisted keys. Here any key is allowed as long as
    // its value is a string, so guide texts can be added without touching the schema.
    const Value guide = {{"type", "object"},
                         {"description", "人和 AI Agent 可直接阅读的说明，应用不将其作为功能配置。"},
                         {"additionalProperties", {{"type", "string"}}}};
    auto root =
        object("Tavrin 塔芬的可移植配置。权限和配置目录留在本机。",
               {{"$schema", withDefault(string("JSON Schema 路径，供编辑器校验和补全使用。"), fileName)},
                {"schemaVersion", schemaVersion},
                {"_guide", guide},
                {"input", inputSection()},
                {"keyboard", keyboardSection()},
                {"trackpad", trackpadSection()},
                {"mouseGestures", mouseGesturesSection()}},
               {"$schema", "_guide"});
    // This names the dialect in which the schema itself is written. The "$schema" among the
    // properties above is a different thing: the key in the configuration file that points to this
    // schema.
    root["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    root["title"] = "Tavrin Configuration";
    // The definitions must sit at the root, since "#" in a reference stands for the top of the
    // schema file.
    root["$defs"] = std::move(definitions);
    return root;
}

// The current bytes when the file is a regular file of exactly `size` bytes: any other file is
// different anyway, and a huge or special file is never read.
std::optional<std::string> currentBytes(const std::filesystem::path &target, std::size_t size) {
    std::error_code error;
    // These overloads report failure through `error` instead of throwing. A missing file is not a
    // regular one and ends the test at once, and the last operand catches a size that could not be
    // read.
    if (!std::filesystem::is_regular_file(target, error) ||
        std::filesystem::file_size(target, error) != size || error)
        return std::nullopt;
    // The file can disappear or become unreadable after the checks above. That counts as different
    // content, so the caller goes on to write a new file.
    try {
        return Base::Files::readAll(target, size);
    } catch (const Base::Error &) {
        return std::nullopt;
    }
}

} // namespace

// Builds the whole schema again on each call. The writer sorts keys, so the bytes depend on the
// content alone, and the comparison in `install` does not fail because of key order.
std::string data() {
    return Base::Json::write(schema());
}

void install(const std::filesystem::path &directory) {
    const auto bytes = data();
    const auto target = directory / fileName;
    // An empty optional never equals a string, so a missing, unreadable or differently sized file
    // leads to the write. A matching file is left untouched.
    if (currentBytes(target, bytes.size()) == bytes)
        return;
    Base::Files::writeAtomically(target, bytes);
}

void install(const Base::HeldFolder &folder) {
    const auto bytes = data();
    // Only the comparison is guarded. A failure of the write below reaches the caller, as it does
    // in the other overload.
    try {
        if (Base::Files::holds(folder, std::string(fileName), bytes))
            return;
    } catch (const Base::Error &) {
        // Unreadable or no regular file: replaced.
    }
    Base::Files::writeAtomically(folder, std::string(fileName), bytes);
}

} // namespace Quenlar::ConfigurationSchema

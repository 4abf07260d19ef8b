/*
 * Supplies the Chinese help texts that a configuration document carries for its human readers.
 * `build` starts from a table of fixed texts and adds the overview and the name lists that `list`
 * makes from the action, motion and pattern catalogues. `fields` keeps the finished map in a
 * static and hands out a const reference, so callers share one table that they cannot change.
 */
#include "Quenlar/ConfigurationGuide.h"

#include "Domvel/Action.h"
#include "Sorvik/MousePattern.h"
#include "Trelkit/Motion.h"

#include <utility>

namespace Quenlar::ConfigurationGuide {

namespace {

// The middle clause says when outside edits are picked up, so it has to follow the storage: a
// re-read on every change the file monitor reports and whenever the application becomes active.
const char *const overview =
    "Tavrin 塔芬配置。JSON，不支持注释。_guide 仅用于说明，不影响运行。schemaVersion 必须为 "
    "3（应用可读取并升级版本 1、2）。保留未修改字段，使用 UTF-8 原子替换保存；"
    "外部修改会在文件监视器报告变化或应用重新激活时重新读取，"
    "校验通过后立即应用。";

// "name=title" for every case in catalogue order, joined by "; ".
template <typename Catalogue> std::string list(const Catalogue &cases) {
    std::string text;
    for (const auto &item : cases) {
        // Empty text marks the first item. Each item adds at least its "=", so the test holds from
        // the second item on and no separator is lost. An empty catalogue gives an empty string.
        if (!text.empty())
            text += "; ";
        text += item.rawValue();
        text += '=';
        text += item.title();
    }
    return text;
}

// The numbers in the fixed texts are typed by hand, while the schema takes its trackpad limits
// from TrackpadConfiguration. A changed range, version or default therefore has to be edited here
// as well.
std::map<std::string, std::string> build() {
    // Made once and stored under three keys below, because keyboard, trackpad and mouse rules
    // share one set of actions.
    const auto actions = list(Domvel::Action::allCases());
    // The map sorts its keys, so the order of the entries here does not reach the file. As an
    // example of the modifier sums described below, Shift with Command is 131072 + 1048576 =
    // 1179648.
    std::map<std::string, std::string> fields{
        {"$schema", "同目录的 tavrin.schema.json 为标准 JSON Schema，包含字段 "
                    "description、枚举、默认值和范围，支持编辑器校验与补全；分享配置时可一起提供。"},
        {"scope", "默认全局生效。keyboard.rules.bundleID 缺省/null 为全局；trackpad.mappings 和 "
                  "mouseGestures.rules 的 bundleID='*' 为全局。专属规则需先在对应 apps 中登记应用 Bundle "
                  "ID。禁用的专属规则可屏蔽全局同键规则。"},
        {"input", "enabled 总开关；keyboardEnabled/mouseEnabled 为模块开关；键盘页内 appSwitcherEnabled 接管 "
                  "Command-Tab 并支持按应用首字母直达，capsControl 将 Caps Lock 替换为 Control，arrows 启用 "
                  "Ctrl+HJKL 方向层；reverseVertical/reverseHorizontal 反转鼠标滚动；smooth 平滑滚动；speed "
                  "0.2–3；smoothing 0–1。所有开关为布尔值。"},
        {"keyboard", "version=1，terminalPresetsVersion=3 是历史迁移标记，请保留。enabled "
                     "为自定义规则开关；apps: [{id: Bundle ID, name: 应用名, path: 本机应用路径}]；rules: "
                     "[{id: 唯一 UUID, name: 名称, bundleID: null或应用ID, enabled: 布尔, source: 快捷键, "
                     "target: 快捷键, note: 用途}]。同范围、同 source、同 trigger 不得重复。"},
        {"keyboard.trigger",
         "trigger 缺省或 singlePress 为按一次；doublePress 按 macOS "
         "的系统双击速度连按两次，中间须松开主键。同范围的同一 source 可以同时配置 singlePress 与 "
         "doublePress；此时单击动作会等待系统双击间隔，确认没有第二次按下后执行。若没有单击规则，超时后会把原"
         "按键补发，让原系统或输入法功能继续处理；双击只执行 "
         "doublePress。切换应用、暂停或规则变化会取消等待，长按不重复触发。"},
        {"actions",
         "键盘 action 缺省为 shortcut（发送 target）；三种输入共用动作。openApplication 使用 resource "
         "应用绝对路径及 applicationBundleID，hideOnRepeat=true 表示前台时再次触发隐藏；生效范围 bundleID "
         "与目标应用不同。openResource 使用 resource 绝对路径或 http(s) URL。restore "
         "是恢复最小化窗口，restoreLayout 是恢复连续调整前布局（仅本次运行）。nextDisplay/previousDisplay "
         "按显示器位置循环并保留相对大小。只有音量增减在键盘长按时重复。"},
        {"shortcut",
         "{keyCode: macOS 虚拟键码整数, modifiers: 修饰键位掩码整数, keyLabel: 显示文字}。keyLabel "
         "仅用于显示，真正生效的是 keyCode/modifiers。source 至少有一个修饰键，或使用 "
         "keyCode=63、modifiers=0 的独立 Fn；action 缺省或 shortcut 时 source 与 target 不同。"},
        {"modifiers", "Shift=131072, Control=262144, Option=524288, "
                      "Command=1048576。组合用按位或（各值相加），无修饰键为 0。JSON 使用十进制整数。"},
        {"keyCodes",
         "ANSI "
         "键码：A=0,S=1,D=2,F=3,H=4,G=5,Z=6,X=7,C=8,V=9,B=11,Q=12,W=13,E=14,R=15,Y=16,T=17,1=18,2=19,3=20,4="
         "21,6=22,5=23,9=25,7=26,8=28,0=29,O=31,U=32,I=34,P=35,Return=36,L=37,J=38,K=40,N=45,M=46,Tab=48,"
         "Space=49,Backspace=51,Escape=53,Fn=63,Left=123,Right=124,Down=125,Up=126。其它键请在应用内录制。"},
        {"deleteWordExample",
         "Ctrl+W → "
         "Option+Backspace：source={keyCode:13,modifiers:262144,keyLabel:W}，target={keyCode:51,modifiers:"
         "524288,keyLabel:⌫}。加入 keyboard.rules 时补充 UUID、name、enabled；JSON 字符串需加双引号。"},
        {"trackpad",
         "enabled 模块开关；threshold 0.07–0.25，越小越灵敏；presetVersion=1；apps: [{id,name}]；mappings 中 "
         "id 为 UUID，bundleID='*' 或 apps ID；gesture={fingers:3到5,motion:动作}；modifiers "
         "为触发修饰键；action 为执行动作；enabled 为开关；showCursor 为执行后显示光标圆环；note "
         "为备注。action=shortcut 时设置 keyCode/keyModifiers/keyLabel。unassigned "
         "不能启用。同手势/范围/修饰键最多启用一项。"},
        {"mouseGestures",
         "version=1；enabled 模块开关；showTrail 显示轨迹；minimumDistance 16–100 像素；apps 与 "
         "keyboard.apps 格式相同。rules 中 id/name/bundleID/enabled/modifiers/note "
         "含义同上；button=1右键或2中键；pattern 为方向序列；recordedStroke "
         "是可选录制轨迹，存在时优先，建议在应用录制后保留；action=shortcut 使用 "
         "shortcut；action=openResource 使用 resource，须为本机绝对路径或 http(s) URL。"},
        {"sync", "文件中不含辅助功能授权、配置目录、Caps Lock 恢复信息。iCloud "
                 "传输由系统管理；此文件可包含应用名称与个人文件路径，请按需分享。请避免多台设备同时编辑，冲"
                 "突副本不会自动合并。"},
    };
    // `emplace` keeps an entry that already exists, so a key added to the table above under one of
    // these names would silently win over the text given here.
    fields.emplace("overview", overview);
    fields.emplace("keyboard.action", actions);
    fields.emplace("trackpad.motion", list(Trelkit::Motion::allCases()));
    // Schema descriptions send readers to `_guide.trackpad.action`, `_guide.mouseGestures.action`
    // and `_guide.keyCodes` by name, so renaming one of these keys means changing those
    // descriptions too.
    fields.emplace("trackpad.action", actions);
    fields.emplace("mouseGestures.pattern", list(Sorvik::MousePattern::allCases()));
    fields.emplace("mouseGestures.action", actions);
    return fields;
}

} // namespace

const std::map<std::string, std::string> &fields() {
    // Building on the first call, not at program start, avoids depending on the order in which
    // static objects of other source files are set up. If `build` throws, the static stays unset
    // and the next call tries again.
    static const std::map<std::string, std::string> table = build();
    return table;
}

} // namespace Quenlar::ConfigurationGuide

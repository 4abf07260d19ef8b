/*
 * Builds the preset's global mappings from a constant table and merges them into lists saved
 * earlier. `migrate` either swaps the global mappings for the preset or keeps the whole list and
 * appends the preset rows it lacks. Both paths start from `mappings()`, so what they add carries
 * new random identifiers.
 */
#include "Trelkit/ReferencePreset.h"

#include "SystemValues/EventConstants.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace Trelkit::ReferencePreset {

namespace {

using A = Domvel::Action;
using M = Motion;

// The last three fields default to "no shortcut", so only the rows with the `shortcut` action
// spell them out.
struct Row {
    int fingers;
    Motion motion;
    Domvel::Action action;
    bool enabled;
    std::string_view note;
    std::uint16_t keyCode = 0;
    std::uint64_t keyModifiers = 0;
    std::string_view keyLabel = "";
};

constexpr std::uint64_t shiftCommand = SystemValues::EventFlag::Shift | SystemValues::EventFlag::Command;

// Four-finger left and right each occur twice with different actions, but all four rows are
// disabled. No two enabled rows share a gesture, so none of them hides another when a gesture is
// resolved.
const std::array<Row, 19> rows{{
    {3, M::right, A::shortcut, true, "前进", SystemValues::KeyCode::RightBracket, shiftCommand, "⇧⌘]"},
    {3, M::left, A::shortcut, true, "后退", SystemValues::KeyCode::LeftBracket, shiftCommand, "⇧⌘["},
    {3, M::rightTap, A::brightnessUp, true, ""},
    {3, M::leftTap, A::brightnessDown, true, ""},
    {3, M::up, A::missionControl, true, "调度中心"},
    {3, M::down, A::appWindows, true, "当前窗口最前"},
    {4, M::left, A::nextDesktop, false, "下一个桌面"},
    {4, M::right, A::previousDesktop, false, "上一个桌面"},
    {3, M::tap, A::middleClick, true, ""},
    {3, M::pinch, A::closeTab, true, "关闭当前窗口"},
    {3, M::spread, A::newTab, true, "打开新标签"},
    {3, M::doubleTap, A::emoji, false, "插入表情"},
    {4, M::click, A::fullscreen, false, "窗口全屏/退出全屏"},
    {4, M::right, A::minimize, false, "最小化当前窗口"},
    {4, M::left, A::restore, false, "恢复最小化窗口"},
    {4, M::down, A::quitApp, false, ""},
    {4, M::up, A::missionControl, false, ""},
    {5, M::tap, A::showDesktopFiles, false, ""},
    {5, M::doubleTap, A::hideDesktopFiles, false, ""},
}};

struct Pair {
    Gesture gesture;
    Domvel::Action action;
};

// The six global mappings that shipped before the preset, enabled and without modifiers.
const std::array<Pair, 6> olderDefaults{{
    {{3, M::tap}, A::middleClick},
    {{3, M::left}, A::back},
    {{3, M::right}, A::forward},
    {{3, M::pinch}, A::closeTab},
    {{3, M::spread}, A::newTab},
    {{4, M::up}, A::missionControl},
}};

bool isGlobal(const Mapping &m) {
    return m.bundleID == Mapping::global;
}

// Switching an older default off, adding a modifier or changing its action makes this false. Key,
// label and note are not compared.
bool isOlderDefault(const Mapping &m) {
    return m.enabled && m.modifiers == 0 &&
           std::any_of(olderDefaults.begin(), olderDefaults.end(),
                       [&m](const Pair &p) { return p.gesture == m.gesture && p.action == m.action; });
}

} // namespace

// Rows without a note get an empty string and `showCursor` is a present false, neither of them
// absent. With the random identifiers, two calls never compare equal by `==`.
std::vector<Mapping> mappings() {
    std::vector<Mapping> result;
    result.reserve(rows.size());
    for (const auto &row : rows)
        result.emplace_back(Base::Uuid::random(), std::string(Mapping::global),
                            Gesture{row.fingers, row.motion}, std::nullopt, std::nullopt, std::nullopt,
                            row.action, row.enabled, 0, row.keyCode, row.keyModifiers,
                            std::string(row.keyLabel), std::string(row.note), false);
    return result;
}

std::vector<Mapping> migrate(std::span<const Mapping> mappings) {
    const auto globals = std::count_if(mappings.begin(), mappings.end(), isGlobal);
    // Mappings of single applications do not count as changes. Five older defaults, or six of
    // which one is disabled, count as touched and take the merging path below.
    const bool untouched =
        globals == 6 && std::all_of(mappings.begin(), mappings.end(),
                                    [](const Mapping &m) { return !isGlobal(m) || isOlderDefault(m); });
    if (globals == 0 || untouched) {
        // The preset comes first, followed by the application mappings in their stored order.
        auto result = ReferencePreset::mappings();
        std::copy_if(mappings.begin(), mappings.end(), std::back_inserter(result),
                     [](const Mapping &m) { return !isGlobal(m); });
        return result;
    }

    std::vector<Mapping> result(mappings.begin(), mappings.end());
    for (auto &row : ReferencePreset::mappings()) {
        // The enabled state and modifiers are left out, so a preset row the user disabled is found
        // again and not added a second time as enabled.
        const bool present = std::any_of(result.begin(), result.end(), [&row](const Mapping &m) {
            return isGlobal(m) && m.gesture == row.gesture && m.action == row.action &&
                   m.keyCode == row.keyCode && m.keyModifiers == row.keyModifiers;
        });
        if (present)
            continue;
        // With an enabled three-finger right swipe bound to `forward`, the preset's row for that
        // swipe is added disabled. A mapping that needs a held modifier answers to another trigger
        // and does not compete.
        const bool competes = std::any_of(result.begin(), result.end(), [&row](const Mapping &m) {
            return isGlobal(m) && m.enabled && m.gesture == row.gesture && m.modifiers == 0;
        });
        if (competes)
            row.enabled = false;
        result.push_back(std::move(row));
    }
    return result;
}

} // namespace Trelkit::ReferencePreset

#pragma once

#include "Platform/Desktop.h"
#include "SystemValues/Event.h"
#include "VontrelCore/KeyboardGesture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// What the two sources of the switcher's keys (the switcher's own tap and the keyboard tap's
// fallback) share, so that both read an event the same way.
namespace Tavrin::SwitcherKeys {

using ShortcutTable = std::unordered_map<std::uint16_t, std::string>;

// The letters of the key codes 0–50 in the current keyboard layout.
ShortcutTable shortcutTable(Platform::InputSources &inputSources);

// Feeds a key-down event to the machine: (swallow, action).
std::pair<bool, std::optional<VontrelCore::KeyboardGesture::Action>>
keyDown(VontrelCore::KeyboardGesture &gesture, const SystemValues::Event &event, bool sessionOpen,
        const ShortcutTable &shortcuts);

// A modifier change that lets go of the last Command key.
bool isCommandRelease(const SystemValues::Event &event);

} // namespace Tavrin::SwitcherKeys

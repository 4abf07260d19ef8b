#include "SimDesktop/Server/Model/MenuBarKeyboard.h"

#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/StatusItems.h"
#include "SystemValues/KeyCodes.h"

#include <algorithm>

namespace SimDesktop {

namespace KeyCode = SystemValues::KeyCode;

namespace {

bool isMouseDown(std::uint32_t type) {
    return type == EventType::LeftMouseDown || type == EventType::RightMouseDown ||
           type == EventType::OtherMouseDown;
}

} // namespace

bool MenuBarKeyboard::handle(const Event &e) {
    if (isMouseDown(e.type)) {
        items_.setHighlight(std::nullopt);
        return false;
    }
    const auto code = static_cast<std::uint16_t>(e.integerField(EventField::KeyboardKeycode));
    if (e.type == EventType::KeyUp)
        return heldKeys_.erase(code) > 0;
    if (e.type != EventType::KeyDown)
        return false;
    if (!keyDown(code, e.flags & EventFlag::ModifierMask))
        return false;
    heldKeys_.insert(code);
    return true;
}

bool MenuBarKeyboard::keyDown(std::uint16_t code, std::uint64_t modifiers) {
    if (modifiers == EventFlag::Control && (code == KeyCode::F2 || code == KeyCode::F8))
        return enter(code == KeyCode::F8);
    if (!items_.highlight())
        return false;
    if (modifiers & EventFlag::Command) {
        items_.setHighlight(std::nullopt);
        return false;
    }
    switch (code) {
    case KeyCode::LeftArrow:
    case KeyCode::RightArrow:
        move(code == KeyCode::LeftArrow ? -1 : 1);
        break;
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
    case KeyCode::Space:
    case KeyCode::DownArrow:
        open();
        break;
    case KeyCode::Escape:
        items_.setHighlight(std::nullopt);
        break;
    default:
        break;
    }
    return true;
}

bool MenuBarKeyboard::enter(bool statusItems) {
    items_.setHighlight(StatusItems::Highlight{statusItems, 0});
    if (statusItems) {
        const auto shown = items_.itemsLeftToRight();
        if (!shown.empty())
            items_.setHighlight(StatusItems::Highlight{true, shown.front().id});
    }
    // With nothing to highlight the key still belongs to the system, as on the real one.
    if (!move(0))
        items_.setHighlight(std::nullopt);
    return true;
}

bool MenuBarKeyboard::move(int step) {
    const StatusItems::Highlight now = *items_.highlight();
    std::vector<std::uint32_t> shown;
    if (now.statusItem) {
        for (const auto &item : items_.itemsLeftToRight())
            shown.push_back(item.id);
    } else {
        for (std::uint32_t i = 0; i < items_.titlesOf(apps_.front()).size(); ++i)
            shown.push_back(i);
    }
    const auto at = std::find(shown.begin(), shown.end(), now.which);
    if (shown.empty() || at == shown.end()) {
        items_.setHighlight(std::nullopt);
        return false;
    }
    const auto count = static_cast<int>(shown.size());
    const int index = ((static_cast<int>(at - shown.begin()) + step) % count + count) % count;
    items_.setHighlight(StatusItems::Highlight{now.statusItem, shown[static_cast<std::size_t>(index)]});
    return true;
}

void MenuBarKeyboard::open() {
    if (!move(0))
        return;
    const StatusItems::Highlight chosen = *items_.highlight();
    items_.setHighlight(std::nullopt);
    if (chosen.statusItem)
        items_.press(chosen.which);
    else
        items_.openTitle(chosen.which);
}

} // namespace SimDesktop

/*
 * Lets the keyboard drive the menu bar, deciding for each event whether it is taken here or left
 * alone. There are two modes: a highlight moving over titles or status items, and a title's menu
 * opened from here, where the sideways arrows switch to the neighbouring menu. open leads from the
 * first mode to the second by clearing the highlight and recording the open menu. The highlight
 * lives in StatusItems, while the open menu and the held keys are kept here.
 */
#include "SimDesktop/Server/Model/MenuBarKeyboard.h"

#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/StatusItems.h"
#include "SystemValues/KeyCodes.h"
#include "SystemValues/WindowLevels.h"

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
    // A mouse press ends both modes but is still reported as not taken.
    if (isMouseDown(e.type)) {
        items_.setHighlight(std::nullopt);
        openMenu_.reset();
        return false;
    }
    const auto code = static_cast<std::uint16_t>(e.integerField(EventField::KeyboardKeycode));
    // A key release is taken exactly when its press was, so nobody else sees half a keystroke. As
    // the held keys form a set, repeated presses of a held key need only one release.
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
    // Checked first, so the shortcut works in either mode. The modifiers must be Control alone:
    // with Shift added the key is treated like any other.
    if (modifiers == EventFlag::Control && (code == KeyCode::F2 || code == KeyCode::F8)) {
        openMenu_.reset();
        return enter(code == KeyCode::F8);
    }
    if (!items_.highlight())
        return moveOpenMenu(code, modifiers);
    // A Command shortcut ends the highlight and is passed on, so it still works.
    if (modifiers & EventFlag::Command) {
        items_.setHighlight(std::nullopt);
        return false;
    }
    // Keys not listed change nothing, yet are taken as long as something is highlighted.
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
    // move reads the current highlight, so one has to be set first. The 0 is the first title's
    // index, and for status items it is replaced by the leftmost one's id.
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

// Needs a highlight to be set. A step of 0 only checks that the highlighted entry still exists,
// clearing the highlight if it does not.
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
    // Wraps at both ends. C++ keeps the sign in a remainder, hence the added count: with 5
    // entries, index 0 and step -1 give -1, then 4.
    const int index = ((static_cast<int>(at - shown.begin()) + step) % count + count) % count;
    items_.setHighlight(StatusItems::Highlight{now.statusItem, shown[static_cast<std::size_t>(index)]});
    return true;
}

void MenuBarKeyboard::open() {
    // The entry may have gone since it was highlighted, so it is checked again before use.
    if (!move(0))
        return;
    const StatusItems::Highlight chosen = *items_.highlight();
    items_.setHighlight(std::nullopt);
    if (chosen.statusItem)
        items_.press(chosen.which);
    else if (items_.openTitle(chosen.which))
        openMenu_ = OpenMenu{apps_.front(), chosen.which, Event::now(), false};
}

// Needs an open menu record. Until its window has been seen, the menu counts as open for the
// waiting time, as the application may be slow to show it. Once seen, it counts as closed as soon
// as no such window is on screen.
bool MenuBarKeyboard::stillOpen() {
    constexpr std::uint64_t patience = 2'000'000'000;
    const auto &windows = apps_.windowEntries();
    const bool showing = std::any_of(windows.begin(), windows.end(), [&](const WindowEntry &w) {
        return w.owner == openMenu_->app && w.level == SystemValues::WindowLevel::PopUpMenu && w.onScreen();
    });
    if (showing)
        openMenu_->shown = true;
    if (showing || (!openMenu_->shown && Event::now() - openMenu_->asked < patience))
        return true;
    openMenu_.reset();
    return false;
}

bool MenuBarKeyboard::moveOpenMenu(std::uint16_t code, std::uint64_t modifiers) {
    // The check also drops a stale record, so arrow keys go back to the application after its menu
    // closes.
    if (!openMenu_ || !stillOpen())
        return false;
    const auto titles = items_.titlesOf(apps_.front());
    const bool sideways = code == KeyCode::LeftArrow || code == KeyCode::RightArrow;
    if (!sideways || modifiers != 0 || apps_.front() != openMenu_->app || titles.empty()) {
        // Choosing, dismissing or leaving the menu ends it; other keys move within it.
        if (code == KeyCode::Return || code == KeyCode::KeypadEnter || code == KeyCode::Space ||
            code == KeyCode::Escape || (modifiers & EventFlag::Command) || apps_.front() != openMenu_->app)
            openMenu_.reset();
        return false;
    }
    const auto count = static_cast<int>(titles.size());
    const int step = code == KeyCode::LeftArrow ? -1 : 1;
    // Wraps like move: with 3 titles, going right from index 2 gives 3 % 3 = 0.
    const auto next =
        static_cast<std::size_t>(((static_cast<int>(openMenu_->title) + step) % count + count) % count);
    // On success the record starts afresh with a new time and not yet shown, giving the next menu
    // its own wait.
    if (!items_.openTitle(next)) {
        openMenu_.reset();
        return false;
    }
    *openMenu_ = OpenMenu{openMenu_->app, next, Event::now(), false};
    return true;
}

} // namespace SimDesktop

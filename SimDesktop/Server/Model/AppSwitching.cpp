/*
 * Turns Command-Tab into a choice in order_, a list of pids frozen at the first Tab, and activates
 * the choice when Command is released. A non-empty order_ is what marks switching as under way.
 * handle() passes key downs to keyDown() and returns true for the events it keeps from
 * applications.
 */
#include "SimDesktop/Server/Model/AppSwitching.h"

#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/System/SessionConfig.h"
#include "SystemValues/KeyCodes.h"

#include <algorithm>

namespace SimDesktop {

namespace KeyCode = SystemValues::KeyCode;

bool AppSwitching::handle(const Event &e) {
    const auto code = static_cast<std::uint16_t>(e.integerField(EventField::KeyboardKeycode));
    // An up is kept back only when its down was, so no application sees half a key press.
    if (e.type == EventType::KeyUp)
        return heldKeys_.erase(code) > 0;
    if (e.type == EventType::FlagsChanged && !order_.empty() && !(e.flags & EventFlag::Command)) {
        // Releasing Command ends the switching on the chosen application; the release goes on.
        const pid_t chosen = order_[chosen_];
        order_.clear();
        if (chosen != apps_.front())
            apps_.activate(chosen);
        return false;
    }
    if (e.type != EventType::KeyDown || !keyDown(code, e.flags & EventFlag::ModifierMask))
        return false;
    heldKeys_.insert(code);
    return true;
}

bool AppSwitching::keyDown(std::uint16_t code, std::uint64_t modifiers) {
    if (code == KeyCode::Escape && !order_.empty()) {
        order_.clear();
        return true;
    }
    const bool back = modifiers == (EventFlag::Command | EventFlag::Shift);
    if (code != KeyCode::Tab || (modifiers != EventFlag::Command && !back) ||
        !config_.json()["systemSwitcher"].get<bool>())
        return false;
    if (order_.empty()) {
        std::vector<const AppEntry *> regular;
        for (const AppEntry &app : apps_.all())
            if (app.activationPolicy == 0 && app.connection)
                regular.push_back(&app);
        std::sort(regular.begin(), regular.end(),
                  [](const AppEntry *a, const AppEntry *b) { return a->lastActivation > b->lastActivation; });
        for (const AppEntry *app : regular)
            order_.push_back(app->pid);
        chosen_ = 0;
        // The key is taken even when there is nobody to switch to.
        if (order_.empty())
            return true;
    }
    const std::size_t count = order_.size();
    // Adding count - 1 steps back without going below zero: with 3 applications, 0 goes to 1
    // forward and to 2 backward.
    chosen_ = (chosen_ + (back ? count - 1 : 1)) % count;
    return true;
}

} // namespace SimDesktop

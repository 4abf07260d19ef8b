/*
 * Reads two visibility flags from user defaults once, at construction, and answers from memory
 * afterwards; both setters share one path that writes the pair back and then signals.
 */
#include "Tavrin/Shell/AppVisibilitySettings.h"

namespace Tavrin {

AppVisibilitySettings::AppVisibilitySettings(std::shared_ptr<Platform::UserDefaults> defaults,
                                             QObject *parent)
    : QObject(parent), defaults_(std::move(defaults)), showsDockIcon_(read(dockIconKey)),
      showsMenuBarIcon_(read(menuBarIconKey)) {}

// Only a stored Boolean (or a number, which the system reads as one) counts; anything else shows.
bool AppVisibilitySettings::read(const char *key) const {
    const auto value = defaults_->object(key);
    if (!value)
        return true;
    if (const auto *flag = value->get<bool>())
        return *flag;
    // A stored 0 hides the icon; another integer, such as 1 or 2, shows it.
    if (const auto *number = value->get<std::int64_t>())
        return *number != 0;
    return true;
}

void AppVisibilitySettings::setShowsDockIcon(bool shows) {
    showsDockIcon_ = shows;
    saveAndApply();
}

void AppVisibilitySettings::setShowsMenuBarIcon(bool shows) {
    showsMenuBarIcon_ = shows;
    saveAndApply();
}

void AppVisibilitySettings::saveAndApply() {
    defaults_->set(dockIconKey, showsDockIcon_);
    defaults_->set(menuBarIconKey, showsMenuBarIcon_);
    // Emitted after both writes, so a directly connected slot runs once the two keys have been
    // set.
    emit changed();
}

} // namespace Tavrin

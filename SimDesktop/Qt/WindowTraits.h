#pragma once

#include <nlohmann/json.hpp>

class QWidget;
class QWindow;

namespace SimDesktopQt {

// Per-window overrides of what the desktop records for a window (level, style, collection
// behaviour, key and main ability, floating, hides-on-deactivate, accepts-first-mouse,
// click-through, accessibility label …), merged over the defaults derived from the Qt flags.
// Applied at once when the window exists, else at its creation.
class WindowTraits {
public:
    static void set(QWidget *widget, const nlohmann::json &traits);
    static void set(QWindow *window, const nlohmann::json &traits);
    // The overrides set so far (an empty object when none).
    static nlohmann::json get(const QWindow *window);

    static constexpr const char *Property = "_simdesk_traits";
};

} // namespace SimDesktopQt

#pragma once

#include "Tavrin/Verification/SettingsWindow/SettingsWindowCheckContext.h"

#include <QCoro/QCoroTask>

namespace Tavrin {

// The rows of the settings-window check that run only when asked for, each between the steps of
// the walkthrough. The palette and visibility rows flip settings of the user's defaults: an
// isolated run keeps those in memory (`AppDelegate::settingsDefaults`), and the rows still put the
// previous values back in every outcome so the rest of the walkthrough sees the user's own.
class SettingsPhases {
public:
    // Two accent palettes selected, stored and photographed; the one before is selected again.
    static QCoro::Task<> appearance(SettingsWindowCheckContext &context);
    // The settings page photographed with Dock icon and menu-bar item shown, then with both hidden;
    // both switches are restored afterwards.
    static QCoro::Task<> visibility(SettingsWindowCheckContext &context);
    // Six synthetic pinches and spreads through the trackpad store, each recognised under its
    // title on the recognition page.
    static QCoro::Task<> pinch(SettingsWindowCheckContext &context);
    // The scope lists of the keyboard and mouse-gesture pages filled with the system's own
    // applications, so the sidebars must scroll.
    static QCoro::Task<> sidebar(SettingsWindowCheckContext &context);
};

} // namespace Tavrin

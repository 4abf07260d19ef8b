#pragma once

#include "Tavrin/Verification/SettingsWindow/SettingsWindowCheckContext.h"

#include <QCoro/QCoroTask>

namespace Tavrin {

// The rows of the settings-window check that run on every walkthrough. A fresh isolated
// configuration must show its defaults (the trackpad reference preset with 19 mappings of which 9
// are on, the switcher off, three annotated keyboard rules all off, mouse gestures off); each stop
// is photographed as a user would see it. Every change goes through the models the pages observe.
class SettingsWalkthrough {
public:
    // The trackpad preset, then each of the five modules, 0.5 s after it was selected.
    static QCoro::Task<> presetAndModules(SettingsWindowCheckContext &context);
    // The application switcher's panel, opened for a preview and dismissed.
    static QCoro::Task<> switcherPreview(SettingsWindowCheckContext &context);
    // The keyboard rules, both sections of the mouse page and the mouse-gesture rule editor for a
    // new and an existing rule; leaves the mouse page on its scroll section.
    static QCoro::Task<> pagesAndEditor(SettingsWindowCheckContext &context);
};

} // namespace Tavrin

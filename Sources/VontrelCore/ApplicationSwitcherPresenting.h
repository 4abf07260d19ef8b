#pragma once

#include "VontrelCore/IconImage.h"
#include "VontrelCore/PanelModel.h"
#include "VontrelCore/SwitchSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VontrelCore {

// The switcher controller's only view of its on-screen panel, so that the controller can be built
// and tested against any presenter. Called on the main thread only.
class ApplicationSwitcherPresenting {
public:
    virtual ~ApplicationSwitcherPresenting() = default;

    // The controller installs its `onSelect` once and writes its `failedID`.
    virtual PanelModel &model() = 0;
    // The names of applications that may be shown later: a presenter can get ready to draw them
    // before any session asks, off the main thread.
    virtual void prepare(const std::vector<std::string> &names) { (void)names; }
    // A freshly opened session, with the icons known so far.
    virtual void show(const SwitchSession &session, const IconMap &icons) = 0;
    // The open session changed: selection moved, an entry removed, a commit finished.
    virtual void update(const SwitchSession &session) = 0;
    // A fuller icon map replaces the current one.
    virtual void update(const IconMap &icons) = 0;
    // Called on every dismissal, also when nothing is shown, so it must be harmless then.
    virtual void hide() = 0;
    // The window server's number of the window the panel shows in; 0 for a presenter without one.
    // A click there belongs to the panel, a click anywhere else ends the session.
    virtual std::int64_t windowNumber() const { return 0; }
};

} // namespace VontrelCore

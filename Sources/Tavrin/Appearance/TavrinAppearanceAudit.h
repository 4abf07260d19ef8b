#pragma once

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppearanceAudit.h"
#include "Tavrin/Shell/InputModel.h"

#include <QStringList>
#include <QWidget>

#include <vector>

namespace Tavrin {

// The audit step of a normal start: hands the kit's audits the program's appearance model and the
// main window's scenes, and answers true when one of them took the process over (it then ends the
// event loop itself).
namespace TavrinAppearanceAudit {

inline constexpr const char *errorDomain = "TavrinAppearance";

// The scenes of the appearance audit in order, the error dialog last. `window` is the main window.
std::vector<Ombrisk::NativeAppearanceAudit::Scene> scenes(QWidget &window, InputModel &input);

// The Dock-icon audit runs only in isolated mode, with its evidence in `TAVRIN_VERIFY_OUT` (a fresh
// private folder when unset); otherwise the appearance audit when it is asked for, over `desktop`.
bool run(const QStringList &arguments, QWidget &window, InputModel &input,
         Ombrisk::AppearanceModel &appearance, Ombrisk::NativeAppearanceAudit::Desktop desktop);

} // namespace TavrinAppearanceAudit

} // namespace Tavrin

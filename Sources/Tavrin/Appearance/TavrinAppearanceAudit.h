#pragma once

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Tavrin/Shell/InputModel.h"

#include <QStringList>
#include <QWidget>

namespace Tavrin {

// The audit step of a normal start: hands the kit's audits the program's appearance model, and
// answers true when one of them took the process over (it then ends the event loop itself).
namespace TavrinAppearanceAudit {

// The Dock-icon audit runs only in isolated mode, with its evidence in `TAVRIN_VERIFY_OUT` (a fresh
// private folder when unset).
bool run(const QStringList &arguments, QWidget &window, InputModel &input,
         Ombrisk::AppearanceModel &appearance);

} // namespace TavrinAppearanceAudit

} // namespace Tavrin

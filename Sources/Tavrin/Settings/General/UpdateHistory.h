#pragma once

#include "Platform/Workspace.h"
#include "Tavrin/Settings/General/SoftwareUpdates.h"

namespace Tavrin {

// Opens the change-log page of this build in the updater's language ("en", "zh-Hans" or "zh-Hant":
// the updater's preferred languages when it has any, else the application's current language).
// Nothing opens when the build's manifest address gives no page.
void openUpdateHistory(const SoftwareUpdates &updates, Platform::Workspace &workspace);

} // namespace Tavrin

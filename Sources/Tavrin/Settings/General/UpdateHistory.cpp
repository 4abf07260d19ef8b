#include "Tavrin/Settings/General/UpdateHistory.h"

#include "Ruskell/UpdaterLanguage.h"

namespace Tavrin {

void openUpdateHistory(const SoftwareUpdates &updates, Platform::Workspace &workspace) {
    const auto preferred = updates.preferredLanguages();
    const auto language =
        preferred ? Ruskell::UpdaterLanguage::resolve(*preferred) : Ruskell::UpdaterLanguage::current();
    if (const auto url = updates.changelogURL(language.code()))
        workspace.openURL(*url);
}

} // namespace Tavrin

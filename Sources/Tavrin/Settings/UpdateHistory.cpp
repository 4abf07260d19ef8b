/*
 * Picks a language from the updater's preferred list if it has one, else the current language, and
 * opens the matching changelog address if there is one.
 */
#include "Tavrin/Settings/UpdateHistory.h"

#include "Ruskell/UpdaterLanguage.h"

namespace Tavrin {

void openUpdateHistory(const Ruskell::NativeUpdater &updater, Platform::Workspace &workspace) {
    const auto &preferred = updater.preferredLanguages;
    const auto language =
        preferred ? Ruskell::UpdaterLanguage::resolve(*preferred) : Ruskell::UpdaterLanguage::current();
    if (const auto url = updater.configuration().changelogURL(language.code()))
        workspace.openURL(*url);
}

} // namespace Tavrin

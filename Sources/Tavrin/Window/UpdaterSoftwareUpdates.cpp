#include "Tavrin/Window/UpdaterSoftwareUpdates.h"

namespace Tavrin {

UpdaterSoftwareUpdates::UpdaterSoftwareUpdates(Ruskell::NativeUpdater &updater, QObject *parent)
    : SoftwareUpdates(parent), updater_(updater) {
    // The line and the button read the state and whether a restart is under way.
    connect(&updater_, &Ruskell::NativeUpdater::stateChanged, this, &SoftwareUpdates::statusChanged);
    connect(&updater_, &Ruskell::NativeUpdater::isRestartingChanged, this, &SoftwareUpdates::statusChanged);
    connect(&updater_, &Ruskell::NativeUpdater::automaticallyChecksForUpdatesChanged, this,
            &SoftwareUpdates::automaticallyChecksForUpdatesChanged);
}

} // namespace Tavrin

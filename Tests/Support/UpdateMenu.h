#pragma once

#include "Support/PrivateSession.h"

#include <sys/types.h>

namespace TestSupport {

// True once the program's main menu ("Tavrin") stands first in the session's menu bar.
bool waitForTheMainMenu(PrivateSession &session);
// Asks for an update check as a person does: opens the main menu and chooses its third item
// ("检查更新…") from the keyboard. False when the menu did not open.
bool checkForUpdatesFromTheMainMenu(PrivateSession &session, pid_t program);

} // namespace TestSupport

/*
 * Binds the session's components to each other, then makes two links once all of them exist:
 * accessibility serves the status items, and the router gets its handler for system input.
 */
#include "SimDesktop/Server/Model/Session.h"

#include "SimDesktop/Server/Accessibility/Accessibility.h"

namespace SimDesktop {

Session::Session(Loop &loop, Connections &connections, FileAnswers &answers, Logger &log, SessionPaths &paths)
    : log(log), paths(paths), answers(answers),
      router(config, log, connections, apps, windows, displays, layout, secureInput),
      apps(loop, connections, answers, log, config, paths, router, windows, secureInput),
      windows(loop, connections, config, apps, displays, trust), trust(config, apps),
      configuration(config, displays, layout, log, router, preferences, connections),
      loginItems(connections, log, paths, apps), statusItems(connections, log, config, apps, displays),
      menuBarKeyboard(apps, statusItems), appSwitching(apps, config), dock(connections, apps),
      drag(loop, connections, apps, router), pasteboard(connections, log) {
    windows.accessibility().serveMenuBar(statusItems);
    // App switching is asked first, and an event it takes does not reach the menu bar. The handler
    // captures this session's address, so the session must not move.
    router.setSystemInput(
        [this](const Event &e) { return appSwitching.handle(e) || menuBarKeyboard.handle(e); });
}

} // namespace SimDesktop

#pragma once

#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Input/SecureInputHolds.h"
#include "SimDesktop/Server/Input/SessionKeyboardLayout.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Model/AppSwitching.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Configuration.h"
#include "SimDesktop/Server/Model/Displays.h"
#include "SimDesktop/Server/Model/Dock.h"
#include "SimDesktop/Server/Model/Drag.h"
#include "SimDesktop/Server/Model/LoginItems.h"
#include "SimDesktop/Server/Model/MenuBarKeyboard.h"
#include "SimDesktop/Server/Model/Pasteboard.h"
#include "SimDesktop/Server/Model/StatusItems.h"
#include "SimDesktop/Server/Model/Trust.h"
#include "SimDesktop/Server/Model/Windows.h"
#include "SimDesktop/Server/System/Preferences.h"
#include "SimDesktop/Server/System/ProcessActivities.h"
#include "SimDesktop/Server/System/SessionConfig.h"
#include "SimDesktop/Server/System/SessionPaths.h"

#include <nlohmann/json.hpp>

namespace SimDesktop {

class Connections;
class FileAnswers;
class Logger;
class Loop;

// The session model: the desktop's state, one component per area. Each component is given at
// construction the references it uses (the loop, the connections, the few components it works
// with) and nothing else; some of them refer to each other, so the members are built in this order
// and bound to each other by reference before any of them runs. None holds the session or the
// server. The tables of an area are given its components too; only the session-wide ones (status,
// configuration, trust, displays, preferences) take the session itself.
struct Session {
    Session(Loop &loop, Connections &connections, FileAnswers &answers, Logger &log, SessionPaths &paths);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Logger &log;
    SessionPaths &paths;
    FileAnswers &answers; // the reads of a person's files, off the loop
    SessionConfig config;
    Displays displays;
    SessionKeyboardLayout layout;
    Preferences preferences;
    ProcessActivities activities;
    SecureInputHolds secureInput;
    nlohmann::json dictionary = nlohmann::json::object(); // the session's own values (`Session` requests)
    Router router;
    Apps apps;
    Windows windows;
    Trust trust;
    Configuration configuration;
    LoginItems loginItems;
    StatusItems statusItems;
    MenuBarKeyboard menuBarKeyboard;
    AppSwitching appSwitching;
    Dock dock;
    Drag drag;
    Pasteboard pasteboard;
};

} // namespace SimDesktop

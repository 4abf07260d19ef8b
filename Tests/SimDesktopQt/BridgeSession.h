#pragma once

#include "Support/CommandLoopSession.h"

// The bridge fixture (a Qt program on the simdesktop platform) inside a private session, driven by
// its commands and the session's control commands.
class BridgeSession : public TestSupport::CommandLoopSession {
protected:
    TestSupport::SessionProcess &launch() { return launchFixture(SIMDESK_QT_BRIDGE_FIXTURE); }
};

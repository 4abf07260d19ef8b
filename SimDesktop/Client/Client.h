#pragma once

#include "SimDesktop/Client/AccessibilityClient.h"
#include "SimDesktop/Client/ApplicationsClient.h"
#include "SimDesktop/Client/ClientConnection.h"
#include "SimDesktop/Client/EventsClient.h"
#include "SimDesktop/Client/MenuBarClient.h"
#include "SimDesktop/Client/NotificationsClient.h"
#include "SimDesktop/Client/PanelsClient.h"
#include "SimDesktop/Client/PasteboardClient.h"
#include "SimDesktop/Client/PreferencesClient.h"
#include "SimDesktop/Client/SessionClient.h"
#include "SimDesktop/Client/SystemClient.h"
#include "SimDesktop/Client/WindowsClient.h"

namespace SimDesktop {

// One connection with every protocol area's client on it, for a program or tool that speaks to
// the whole desktop. Code that needs one area takes that area's client (a `Client` is each of
// them), so it neither sees nor depends on the rest.
class Client : public ClientConnection,
               public NotificationsClient,
               public ApplicationsClient,
               public WindowsClient,
               public EventsClient,
               public AccessibilityClient,
               public MenuBarClient,
               public PanelsClient,
               public PreferencesClient,
               public PasteboardClient,
               public SystemClient,
               public SessionClient {
public:
    // The areas that restore state after a reconnect (observations, then the registration) do it
    // in the order they are listed above, as the server expects an application to come back.
    explicit Client(Options options)
        : ClientConnection(std::move(options)), NotificationsClient(core(*this)),
          ApplicationsClient(core(*this)), WindowsClient(core(*this)), EventsClient(core(*this)),
          AccessibilityClient(core(*this)), MenuBarClient(core(*this)), PanelsClient(core(*this)),
          PreferencesClient(core(*this)), PasteboardClient(core(*this)), SystemClient(core(*this)),
          SessionClient(core(*this)) {}
    // The reader thread ends before the areas it could reach go.
    ~Client() { stop(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Each area names its connection; this is that same connection.
    ClientConnection &connection() { return *this; }

private:
    // A plain conversion, fine while the areas are still being made (the connection already is).
    static ClientConnection &core(Client &client) { return client; }
};

} // namespace SimDesktop

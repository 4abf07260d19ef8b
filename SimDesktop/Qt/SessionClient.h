#pragma once

#include <functional>

namespace SimDesktop {
class Client;
}

namespace SimDesktopQt {

// The app connection the plugin shares with the program's platform backend, so the server's
// notices about our windows and the events for them arrive on one socket, in order. The backend
// provides it before the QApplication exists (`usePlatform`, `useTheme`); the plugin never
// makes a connection of its own.
class SessionClient {
public:
    // Returns the connection, connecting on first use; throws when no desktop can be reached.
    using Source = std::function<SimDesktop::Client &()>;

    static void provide(Source source);
    // Throws std::runtime_error when no connection was provided, or what the source throws.
    static SimDesktop::Client &get();
};

} // namespace SimDesktopQt

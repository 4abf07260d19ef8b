#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <string>
#include <vector>

namespace SimDesktop {

// Accessibility calls on the elements of other processes, answered by the desktop from its
// window records or forwarded to the owner that serves its own controls.
class AccessibilityClient {
public:
    explicit AccessibilityClient(ClientConnection &connection) : connection_(connection) {}
    AccessibilityClient(const AccessibilityClient &) = delete;
    AccessibilityClient &operator=(const AccessibilityClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    struct AXCallRequest {
        std::int32_t pid = 0;
        std::uint32_t window = 0; // 0: the application element
        std::uint64_t node = 0;   // 0: the application or window itself, else a control inside
        std::string call;         // as the server names them: copy, copyMany, set, setMany, action
        std::string name;
        std::vector<std::string> names; // copyMany
        nlohmann::json writes;          // setMany: [{name, value}…], made in order
        float timeoutSeconds = 0;
        std::optional<nlohmann::json> value;
    };
    // The reply {error, value} comes to `completion`, a text too long for one answer read whole
    // (`readText`). The server answers by the call's own time-out; `deadline` only covers a server
    // that is gone.
    void axCall(const AXCallRequest &call, ClientConnection::Completion completion,
                std::chrono::milliseconds deadline);
    // The text whose first part `first` carries ({held, size, part}, AXTextParts), held by `pid`:
    // its other parts are asked for in turn and {error: 0, value: {string}} comes to `completion`
    // once they all came, else {error} (−25204 for parts that do not add up).
    void readText(std::int32_t pid, float timeoutSeconds, const nlohmann::json &first,
                  ClientConnection::Completion completion, std::chrono::milliseconds deadline);

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop

#pragma once

#include "SimDesktop/Client/ClientError.h"
#include "SimDesktop/Client/PendingReplies.h"
#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Client/Types.h"
#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/Messages.h"
#include "SimDesktop/Protocol/SystemValues.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace SimDesktop {

// One connection to the session's server: requests from any thread, matched to replies by id
// with a deadline, and a reader thread that hands one-way messages to the handlers below.
// Handlers run on the reader thread; the platform layer hops to its main queue where needed.
// Every call throws `ClientError` on failure; none crashes when the server is gone. What the
// requests of each protocol area mean is the business of that area's client (ApplicationsClient
// and its siblings), which all send through one of these.
class ClientConnection {
public:
    struct Options {
        std::string socketPath; // empty: $SIMDESK_SOCKET, else auto-start a default session
        Role role = Role::App;
        std::string bundleId; // the claim sent in the handshake
        std::chrono::milliseconds deadline{2000};
        bool autoStart = true; // run `simdesk-server --default` when no session is given
        // A call made while the server is gone first connects again on the same socket (at most
        // every half second): a program outlives a restart of its session's server.
        bool reconnectOnUse = false;
    };

    explicit ClientConnection(Options options);
    ~ClientConnection();
    // Ends the connection and waits for the reader and the expiry threads, so no handler runs after it
    // returns. The destructor does the same; an owner whose handlers reach into the owner calls it
    // first, while the owner is still whole.
    void stop();
    ClientConnection(const ClientConnection &) = delete;
    ClientConnection &operator=(const ClientConnection &) = delete;

    const Options &options() const { return options_; }
    const std::string &socketPath() const { return socketPath_; }
    bool isConnected() const { return connected_.load(); }
    // Drops the current connection (if any) and connects again on the same socket; handlers and
    // the restore steps are kept and run again. Throws when no server answers.
    void reconnect();
    // With `reconnectOnUse`, connects again when the server went away; otherwise nothing.
    void reconnectIfGone();
    // Run, in the order added, after every reconnect: what the server must hear again to know this
    // process as before (its observations, its registration). The step may send requests.
    void addRestoreStep(std::function<void()> step);
    // The pid the server saw for this process (kernel identity).
    std::int32_t ownPid() const { return ownPid_; }
    std::int32_t serverPid() const { return serverPid_; }
    // Whether the caller is the reader thread (a handler), which must not wait for a reply.
    bool onReaderThread() const;

    // ---- generic access ----
    nlohmann::json request(Op op, const nlohmann::json &args = nlohmann::json::object());
    using Completion = PendingReplies::Completion;
    // The completion runs on the reader thread (or on the caller's thread when sending fails).
    void requestAsync(Op op, const nlohmann::json &args, Completion completion,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds{0});
    // For requests whose answer only confirms: sent without waiting, and the connection's order
    // still puts them before whatever this client sends next.
    void requestConfirmOnly(Op op, const nlohmann::json &args);
    void sendOneWay(Op op, const nlohmann::json &args);
    void sendRaw(Op op, std::uint32_t id, const std::string &payload);

    // ---- handlers (reader thread) ----
    // The desktop sends the workspace's notices (`Op::Workspace` and "applicationChanged") only to
    // a connection that asked for them: setting a workspace, application-news or window-system
    // handler asks, once, and a reconnect asks again.
    void setDarwinHandler(std::function<void(const std::string &name)> handler);
    void setWorkspaceHandler(std::function<void(const WorkspaceNotification &)> handler);
    void setDeliveryHandler(std::function<void(const DeliveredEvent &)> handler);
    void setMonitorHandler(std::function<void(const DeliveredEvent &)> handler);
    void setAppCommandHandler(std::function<void(const AppCommand &)> handler);
    // Other notices: "screensChanged", "preferencesChanged" {domain}, "tapState" …
    void setNoticeHandler(std::function<void(const std::string &name, const nlohmann::json &body)> handler);
    // News of an application, with the record it carries: every workspace notice about one and
    // "applicationChanged", before the handlers above, so a table kept from them
    // (`ApplicationsClient::keepTable`) is current by the time a later reply or handler runs.
    void
    setApplicationNewsHandler(std::function<void(const std::string &notice, const AppRecord &app)> handler);
    void setConnectionLostHandler(std::function<void()> handler);
    // A second listener for every one-way message (Delivered, Notice, Workspace …), called on the
    // reader thread after the typed handler: the Qt platform plugin shares this connection with the
    // platform layer, so window notices and the events for those windows keep their order.
    void setWindowSystemHandler(std::function<void(Op op, std::string_view payload)> handler);
    // Accessibility calls on this application's own controls that another process made
    // (`Op::AXRequest`, see WindowMessages.h); the answer goes back as a one-way `Op::AXAnswer`.
    void setAXRequestHandler(std::function<void(const nlohmann::json &request)> handler);
    // The answer to the desktop's confirmation of a call on this application's own application or
    // window element: 0 (a yes) unless set, else what it returns, an Accessibility error code as an
    // owner that refuses would give.
    void setConfirmationHandler(std::function<int(const nlohmann::json &request)> handler);

    // ---- cache (lock-free reads; the desktop's "frontApp" notice comes before any workspace
    // notification about a change of the front application) ----
    std::shared_ptr<const AppRecord> cachedFrontApp() const { return frontApp_.load(); }
    bool ownAppIsActive() const;

private:
    struct Impl;
    void connect();
    void readerLoop(int fd, std::uint64_t generation);
    void dispatchOneWay(Op op, std::string_view payload);
    void dispatchTyped(Op op, std::string_view payload);
    void observeWorkspace();
    void skipOversized(const Socket::OversizedHeader &header);

    Options options_;
    std::string socketPath_;
    std::atomic<bool> connected_{false};
    std::int32_t ownPid_ = 0;
    std::int32_t serverPid_ = 0;
    std::atomic<std::shared_ptr<const AppRecord>> frontApp_;
    std::unique_ptr<Impl> impl_;
};

} // namespace SimDesktop

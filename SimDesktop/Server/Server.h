#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Server/Arguments/PeerText.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/FileAnswers.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Requests/RequestTable.h"
#include "SimDesktop/Server/System/SessionPaths.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace SimDesktop {

class Control;
struct Session;

// The session's one authority, and the one place that holds its parts: the loop, the client
// connections and the session model, wired to each other here. Frames read from a connection are
// dispatched to the model's requests and components; nothing below holds this object.
class Server {
public:
    struct Options {
        std::filesystem::path root;
        bool defaultSession = false; // exits when idle
        // The tests' fixture applications in Applications/; a person's own session has none.
        bool fixtureApplications = true;
        std::filesystem::path standInBinary;
    };
    using Clock = Loop::Clock;

    explicit Server(Options options);
    ~Server();
    // Prepares the root and the sockets; prints nothing. Throws std::runtime_error with the reason.
    void start();
    std::string socketPath() const { return paths_.socketPath(); }
    // Runs until SIGTERM/SIGINT or `shutdown`; returns the exit status.
    int run();

private:
    void handle(Connection &c, const Frame &f);
    void handleHello(Connection &c, const Frame &f);
    void handleValueRequest(Connection &c, const Frame &f, const nlohmann::json &args);
    void refuseText(Connection &c, std::uint32_t id, const PeerText::Refused &refusal);
    void connectionClosed(const Connection &c);
    int nextTimeout() const;
    void onPidExit(pid_t pid);
    void checkIdle();

    // Declared in the order they depend on each other: each part is destroyed before what it refers to.
    Options options_;
    SessionPaths paths_;
    Logger logger_;
    Loop loop_;
    Connections connections_{loop_, logger_};
    FileAnswers answers_{loop_};
    std::unique_ptr<Session> session_;
    std::unique_ptr<Control> control_;
    RequestTable requests_;
    Clock::time_point idleSince_ = Clock::now();
};

} // namespace SimDesktop

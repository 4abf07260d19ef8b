#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SimDesktop {

class Loop;
class Logger;

// The clients: the two listening sockets, every accepted connection by its token, and what goes
// out to them. A frame read is handed to the frame handler; a connection closed is dropped at the
// end of the loop's turn and handed to the closed handler, so nothing holds a dangling one meanwhile.
class Connections {
public:
    Connections(Loop &loop, Logger &log) : loop_(loop), log_(log) {}
    ~Connections();
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    void onFrame(std::function<void(Connection &, const Frame &)> handler) { onFrame_ = std::move(handler); }
    void onClosed(std::function<void(const Connection &)> handler) { onClosed_ = std::move(handler); }
    // Throws std::runtime_error with the reason.
    void listen(const std::string &appPath, const std::string &controlPath);
    // True when `token` was a listener's or a connection's: accepts, or flushes and reads.
    bool take(std::uint64_t token, std::uint32_t events);
    // At the end of a turn: drops every connection closed during it.
    void dropClosed();
    // At shutdown: what is queued goes out, and a last frame of `token`'s is read.
    void flushAll();
    void read(std::uint64_t token);

    Connection *connection(std::uint64_t token);
    std::size_t count() const { return connections_.size(); }
    // The bundle identifier a connection of `pid` claimed in its handshake, empty when none did.
    std::string claimedBundleIdOf(pid_t pid) const;

    void send(Connection &c, const std::string &frame);
    void sendValue(Connection &c, Op op, std::uint32_t id, const nlohmann::json &value);
    void reply(Connection &c, std::uint32_t id, const nlohmann::json &value) {
        sendValue(c, Op::Reply, id, value);
    }
    void fail(Connection &c, std::uint32_t id, int code, const std::string &message);
    // To every application connection and, unless `appsOnly`, every tool and control one.
    void broadcast(const std::string &frame, bool appsOnly);
    void broadcastNotice(const nlohmann::json &notice, bool appsOnly = false);
    // To every connection that asked for the workspace's notices (`Op::ObserveWorkspace`): a
    // launch costs a frame for each process that listens, not for each process there is.
    void broadcastToWorkspaceObservers(const std::string &frame);
    void postDarwin(const std::string &name);
    void close(Connection &c, const std::string &why);

private:
    int listenOn(const std::string &path);
    void accept(int listener, bool control);
    void refuse(int fd);
    void readFrom(Connection &c);
    void flush(Connection &c);

    Loop &loop_;
    Logger &log_;
    std::function<void(Connection &, const Frame &)> onFrame_;
    std::function<void(const Connection &)> onClosed_;
    std::vector<std::string> bound_; // sockets this server made
    int appListener_ = -1;
    int controlListener_ = -1;
    int spareFd_ = -1; // given up to take and close a connection when out of descriptors
    std::uint64_t nextToken_ = 1000;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
};

} // namespace SimDesktop

#pragma once

#include "Support/TemporaryFolder.h"

#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

// The release server's stand-in for one test: a TLS authority made now (its key never leaves the
// temporary folder), a server certificate for the routed hosts, and `simdesk-release-server`
// serving a folder through the loopback as an HTTPS proxy. `installInto` makes a session use it
// the way the system would: its proxy setting and its trusted roots.
class ReleaseServerStandIn {
public:
    explicit ReleaseServerStandIn(std::vector<std::string> hosts);
    ~ReleaseServerStandIn();
    ReleaseServerStandIn(const ReleaseServerStandIn &) = delete;
    ReleaseServerStandIn &operator=(const ReleaseServerStandIn &) = delete;

    // Serves `bytes` at https://<host><path>.
    void put(const std::string &host, const std::string &path, const std::string &bytes) const;
    // Answers https://<host><path> with a 302 to `location`.
    void redirect(const std::string &host, const std::string &path, const std::string &location) const;
    std::filesystem::path fileOf(const std::string &host, const std::string &path) const;

    int port() const { return port_; }
    // PEM of the authority's certificate, the one root that trusts the server.
    std::string rootCertificate() const;
    // Writes the session's HTTPS proxy setting and adds the root to its TLS trust.
    void installInto(const std::filesystem::path &sessionRoot) const;
    // One line per request so far: "<host> <method> <path> <status>" ("-" before the tunnel).
    std::vector<std::string> requests() const;
    // How many GET requests for https://<host><path> were answered.
    int gets(const std::string &host, const std::string &path) const;

private:
    void makeAuthority(const std::vector<std::string> &hosts) const;

    TemporaryFolder work_;
    QProcess process_;
    int port_ = 0;
};

} // namespace TestSupport

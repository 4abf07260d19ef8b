#pragma once

#include "SimDesktop/ReleaseServer/ReleaseFolder.h"

#include <QSslConfiguration>
#include <QTcpServer>

#include <set>
#include <string>

namespace SimDesktop {

// Listens on the loopback as an HTTPS proxy: a CONNECT to one of the routed hosts on port 443 is
// answered by the server itself, which then speaks TLS with its own certificate and serves the
// folder; every other destination is refused, as there is no network behind it. Each request is
// written to standard output as one line: "<host> <method> <path> <status>".
class ReleaseServer : public QTcpServer {
    Q_OBJECT
public:
    ReleaseServer(ReleaseFolder folder, QSslConfiguration tls, std::set<std::string> hosts);

private:
    void incomingConnection(qintptr descriptor) override;

    ReleaseFolder folder_;
    QSslConfiguration tls_;
    std::set<std::string> hosts_;
};

} // namespace SimDesktop

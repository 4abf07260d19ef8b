/*
 * Wraps each accepted descriptor in a TLS-capable socket and hands it to a ReleaseConnection,
 * which starts encryption later.
 */
#include "SimDesktop/ReleaseServer/ReleaseServer.h"

#include "SimDesktop/ReleaseServer/ReleaseConnection.h"

namespace SimDesktop {

ReleaseServer::ReleaseServer(ReleaseFolder folder, QSslConfiguration tls, std::set<std::string> hosts)
    : folder_(std::move(folder)), tls_(std::move(tls)), hosts_(std::move(hosts)) {}

void ReleaseServer::incomingConnection(qintptr descriptor) {
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(tls_);
    auto *connection = new ReleaseConnection(socket, folder_, hosts_);
    // The socket owns the connection, so deleting the socket after it disconnects ends both, along
    // with any file still being sent.
    connection->setParent(socket);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace SimDesktop

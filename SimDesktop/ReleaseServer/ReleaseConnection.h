#pragma once

#include "SimDesktop/ReleaseServer/ReleaseFolder.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QSslSocket>

#include <memory>
#include <set>
#include <string>

namespace SimDesktop {

// One client of the release server: its CONNECT, the TLS hand-shake, then HTTP/1.1 GET requests
// answered one after another. Files are sent in chunks as the socket drains, so a large archive
// is never held in memory.
class ReleaseConnection : public QObject {
    Q_OBJECT
public:
    ReleaseConnection(QSslSocket *socket, const ReleaseFolder &folder, const std::set<std::string> &hosts);

private:
    void read();
    void tunnel(const QList<QByteArray> &requestLine);
    void serve(const QList<QByteArray> &requestLine);
    void respond(int status, const QByteArray &headers, qint64 length);
    void sendMore();
    void log(const QByteArray &method, const QByteArray &path, int status) const;

    QSslSocket *socket_;
    const ReleaseFolder &folder_;
    const std::set<std::string> &hosts_;
    QByteArray buffer_;
    std::string host_; // set once the tunnel is open
    std::unique_ptr<QFile> sending_;
};

} // namespace SimDesktop

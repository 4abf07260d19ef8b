// simdesk-release-server --folder <dir> --identity <pem> --hosts <h1,h2,...>
// Serves <dir>/<host>/<path> over HTTPS to the listed hosts, reached as an HTTPS proxy on the
// loopback. The identity file holds the private key and the certificate chain (leaf first). The
// first line of standard output is "listening <port>"; then one line per request.
#include "SimDesktop/ReleaseServer/ReleaseServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

namespace {

QSslConfiguration identity(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pem = file.readAll();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(pem, QSsl::Ec));
    const auto chain = QSslCertificate::fromData(pem);
    if (chain.isEmpty() || tls.privateKey().isNull())
        return {};
    tls.setLocalCertificateChain(chain);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

int usage() {
    std::fprintf(stderr,
                 "usage: simdesk-release-server --folder <dir> --identity <pem> --hosts <h1,h2,...>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 7 || arguments[1] != "--folder" || arguments[3] != "--identity" ||
        arguments[5] != "--hosts")
        return usage();
    const QSslConfiguration tls = identity(arguments[4]);
    if (tls.localCertificate().isNull()) {
        std::fprintf(stderr, "simdesk-release-server: no key and certificate in %s\n",
                     qPrintable(arguments[4]));
        return 1;
    }
    std::set<std::string> hosts;
    for (const QString &host : arguments[6].split(',', Qt::SkipEmptyParts))
        hosts.insert(host.toLower().toStdString());
    SimDesktop::ReleaseServer server(SimDesktop::ReleaseFolder(arguments[2].toStdString()), tls, hosts);
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "simdesk-release-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening %u\n", server.serverPort());
    std::fflush(stdout);
    return application.exec();
}

/*
 * Runs one client's socket as a small state machine. Incoming bytes gather in buffer_ until a
 * blank line ends a request head; an empty host_ sends that head to the tunnel step, and a set one
 * sends it to file serving. While sending_ holds a file, later requests stay in the buffer, and
 * the end of the file resumes reading, so answers leave in request order.
 */
#include "SimDesktop/ReleaseServer/ReleaseConnection.h"

#include <cstdio>

namespace SimDesktop {
namespace {

constexpr qint64 chunkSize = 256 * 1024;
constexpr qsizetype headerLimit = 16 * 1024;

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    default:
        return "Bad Gateway";
    }
}

} // namespace

ReleaseConnection::ReleaseConnection(QSslSocket *socket, const ReleaseFolder &folder,
                                     const std::set<std::string> &hosts)
    : socket_(socket), folder_(folder), hosts_(hosts) {
    // The write limit counts both plain and encrypted bytes still queued, so progress on either
    // one may make room for the next chunk.
    connect(socket_, &QSslSocket::readyRead, this, &ReleaseConnection::read);
    connect(socket_, &QSslSocket::bytesWritten, this, &ReleaseConnection::sendMore);
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, &ReleaseConnection::sendMore);
}

void ReleaseConnection::read() {
    buffer_ += socket_->readAll();
    while (!sending_) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            // The limit applies only while no blank line has been found, so it bounds how much an
            // unfinished head can pile up.
            if (buffer_.size() > headerLimit)
                socket_->abort();
            return;
        }
        const QByteArray head = buffer_.left(end);
        buffer_.remove(0, end + 4);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.size() != 3) {
            respond(400, {}, 0);
            socket_->disconnectFromHost();
            return;
        }
        if (host_.empty())
            tunnel(requestLine);
        else
            serve(requestLine);
    }
}

void ReleaseConnection::tunnel(const QList<QByteArray> &requestLine) {
    const QByteArray target = requestLine[1];
    // The port is cut at the last colon: "files.test:443" gives "files.test", which must match an
    // entry of hosts_ exactly, including case.
    const std::string host = target.left(target.lastIndexOf(':')).toStdString();
    const bool routed = requestLine[0] == "CONNECT" && target.endsWith(":443") && hosts_.contains(host);
    log(requestLine[0], target, routed ? 200 : 502);
    if (!routed) {
        respond(502, {}, 0);
        socket_->disconnectFromHost();
        return;
    }
    // The reply must be written before encryption starts, because the client reads it in plain
    // text and only then begins its handshake. Setting host_ makes the next head a file request.
    socket_->write("HTTP/1.1 200 Connection established\r\n\r\n");
    host_ = host;
    socket_->startServerEncryption();
}

void ReleaseConnection::serve(const QList<QByteArray> &requestLine) {
    const auto answer = folder_.find(host_, requestLine[1].toStdString());
    const bool get = requestLine[0] == "GET";
    const int status = get ? answer.status : 400;
    log(requestLine[0], requestLine[1], status);
    if (status == 302) {
        // Trimming drops the newline a text file usually ends with, which would otherwise break
        // the header block.
        respond(302, "Location: " + QByteArray::fromStdString(answer.location).trimmed() + "\r\n", 0);
        return;
    }
    if (status != 200) {
        respond(status, {}, 0);
        return;
    }
    auto file = std::make_unique<QFile>(QString::fromStdString(answer.file.string()));
    if (!file->open(QIODevice::ReadOnly)) {
        respond(404, {}, 0);
        return;
    }
    respond(200, "Content-Type: application/octet-stream\r\n", file->size());
    sending_ = std::move(file);
    sendMore();
}

void ReleaseConnection::respond(int status, const QByteArray &headers, qint64 length) {
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n" + headers +
                   "Content-Length: " + QByteArray::number(length) + "\r\n\r\n");
}

// Keeps at most a few chunks queued in the socket.
void ReleaseConnection::sendMore() {
    // The limit is 512 KiB, tested before each write, so one more 256 KiB chunk can bring the
    // queue to just under 768 KiB.
    while (sending_ && socket_->bytesToWrite() + socket_->encryptedBytesToWrite() < 2 * chunkSize) {
        const QByteArray chunk = sending_->read(chunkSize);
        if (chunk.isEmpty()) {
            // Cleared before read() is called, since its loop does nothing while a file is being
            // sent. Requests already buffered bring no new readyRead, so they must be picked up
            // here.
            sending_.reset();
            if (!buffer_.isEmpty())
                read();
            return;
        }
        socket_->write(chunk);
    }
}

void ReleaseConnection::log(const QByteArray &method, const QByteArray &path, int status) const {
    std::printf("%s %s %s %d\n", host_.empty() ? "-" : host_.c_str(), method.constData(), path.constData(),
                status);
    // Flushed per line so that a process reading through a pipe sees each request at once.
    std::fflush(stdout);
}

} // namespace SimDesktop

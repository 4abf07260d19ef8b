/*
 * Fetches the update manifest into memory and the archive into a file over HTTPS. request() sets
 * the redirect policy and the TLS roots, start() checks the address, sets the proxy and sends, and
 * checkFinished() turns a finished reply into success or an exception. Signal handlers cannot
 * throw into the waiting coroutine, so they write their reason into a shared refusal text and
 * abort the reply; the coroutine then wakes and reports that reason. The network manager belongs
 * to the object, so destroying it ends the transfers in progress.
 */
#include "Ruskell/Runtime/NativeUpdateTransfer.h"

#include "Base/SystemErrorText.h"
#include "Ruskell/UpdaterLanguage.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

namespace Ruskell {
namespace {

// The values are the error codes within errorDomain, from 1 for transportFailed to 5 for
// fileFailed; reordering changes them.
enum Code { transportFailed = 1, badStatus, refusedAddress, tooLarge, fileFailed };

// Qt applies this to a transfer that stands still, so a slow reply that keeps delivering bytes is
// not cut off.
constexpr int transferTimeoutMilliseconds = 20000;
constexpr int maximumRedirects = 5;
// What Qt's network thread may hold for an archive before we take it: without a bound it reads on
// while the main thread is busy, and a long stall gathers the whole archive in memory.
constexpr qint64 archiveReadBufferBytes = 1024 * 1024;

[[noreturn]] void fail(Code code, std::string description) {
    throw Base::Error(std::string(NativeUpdateTransfer::errorDomain), code, std::move(description));
}

QNetworkProxy proxyOf(Platform::NetworkSettings *settings) {
    const auto proxy = settings ? settings->httpsProxy() : std::nullopt;
    // NoProxy is given explicitly, because Qt's default proxy type would fall back on the proxy
    // set for the whole application.
    if (!proxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(proxy->host),
                         static_cast<quint16>(proxy->port));
}

// The system's roots replace Qt's own list, so the program trusts exactly what the system does.
QSslConfiguration tlsOf(Platform::NetworkSettings *settings) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!settings)
        return tls;
    QList<QSslCertificate> roots;
    // One PEM text may hold several certificates; fromData() returns them as a list and all are
    // appended.
    for (const auto &pem : settings->trustedRootCertificates())
        roots += QSslCertificate::fromData(QByteArray::fromStdString(pem));
    tls.setCaCertificates(roots);
    return tls;
}

// What went wrong with a finished reply, in the order that explains it best: our own refusal, the
// transport, then the HTTP status.
void checkFinished(QNetworkReply *reply, const std::string &refusal) {
    if (!refusal.empty())
        fail(refusedAddress, refusal);
    // The status is looked at before error(), because Qt reports an answer such as 404 as a
    // network error too, and the HTTP number tells more. A reply without a status passes this test
    // and is caught by the transport check or the last one.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        fail(badStatus, "更新服务器的回应无效（HTTP " + std::to_string(status.toInt()) + "）。");
    if (reply->error() != QNetworkReply::NoError) {
        using Base::SystemErrorText::Language;
        const bool english = UpdaterLanguage::current() == UpdaterLanguage::english;
        fail(transportFailed, Base::SystemErrorText::ofNetworkError(
                                  reply->error(), english ? Language::english : Language::chinese));
    }
    if (!status.isValid())
        fail(badStatus, "更新服务器的回应无效。");
}

} // namespace

NativeUpdateTransfer::NativeUpdateTransfer(Platform::NetworkSettings *settings,
                                           std::set<std::string> allowedHosts)
    : NativeUpdateTransfer(settings, std::move(allowedHosts), Limits{}) {}

NativeUpdateTransfer::NativeUpdateTransfer(Platform::NetworkSettings *settings,
                                           std::set<std::string> allowedHosts, Limits limits)
    : settings_(settings), allowedHosts_(std::move(allowedHosts)), limits_(limits) {}

// The URL's host is lowered before the lookup, so the set must hold lower-case names.
bool NativeUpdateTransfer::allowed(const QUrl &url) const {
    return url.isValid() && url.scheme() == "https" &&
           allowedHosts_.contains(url.host().toLower().toStdString());
}

QNetworkRequest NativeUpdateTransfer::request(const std::string &url) const {
    // StrictMode leaves a malformed address invalid instead of repairing it, and start() then
    // refuses it through allowed().
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setSslConfiguration(tlsOf(settings_));
    return request;
}

// Every redirect is checked before it is followed; a refused one ends the reply with the reason.
QNetworkReply *NativeUpdateTransfer::start(const QNetworkRequest &request,
                                           std::shared_ptr<std::string> refusal) {
    if (!allowed(request.url()))
        fail(refusedAddress, "更新地址不在允许的 HTTPS 主机之列：" + request.url().toString().toStdString());
    // The proxy is read again for each request, so a change in the system's settings counts from
    // the next one.
    manager_.setProxy(proxyOf(settings_));
    QNetworkReply *reply = manager_.get(request);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [this, reply, refusal](const QUrl &target) {
        if (allowed(target)) {
            // Under UserVerifiedRedirectPolicy Qt holds the redirect until this signal is emitted.
            emit reply->redirectAllowed();
            return;
        }
        *refusal = "更新服务器转向了不允许的地址：" + target.toString().toStdString();
        reply->abort();
    });
    return reply;
}

QCoro::Task<std::string> NativeUpdateTransfer::fetchManifest(std::string url) {
    QNetworkRequest manifestRequest = request(url);
    // An old manifest from a cache could hide a new version, so the cache is neither read nor
    // written.
    manifestRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    manifestRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    manifestRequest.setTransferTimeout(transferTimeoutMilliseconds);
    auto refusal = std::make_shared<std::string>();
    // Deletion is left to the event loop, because the coroutine may be resumed from within one of
    // the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        start(manifestRequest, refusal), [](QNetworkReply *r) { r->deleteLater(); });
    auto body = std::make_shared<QByteArray>();
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [raw = reply.get(), body, refusal, limit = limits_.manifestBytes] {
                         *body += raw->readAll();
                         // The size is tested as bytes arrive, so an endless body is stopped soon
                         // after the limit instead of being gathered whole.
                         if (body->size() > limit) {
                             *refusal = "更新清单过大（超过 1 MB）";
                             raw->abort();
                         }
                     });
    // -1 means no time limit on the wait itself; the request's transfer timeout ends a stalled
    // reply.
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    checkFinished(reply.get(), *refusal);
    *body += reply->readAll();
    co_return body->toStdString();
}

QCoro::Task<void> NativeUpdateTransfer::download(std::string url, std::filesystem::path destination,
                                                 Progress progress) {
    // Shared with the signal handlers, which can outlive this coroutine's frame until the reply is
    // deleted.
    auto file = std::make_shared<QFile>(QString::fromStdString(destination.string()));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(fileFailed, file->errorString().toStdString());
    auto refusal = std::make_shared<std::string>();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        start(request(url), refusal), [](QNetworkReply *r) { r->deleteLater(); });
    reply->setReadBufferSize(archiveReadBufferBytes);
    // Moves what has arrived into the file. The size is tested before writing, so the file does
    // not grow past the limit: with 1073741000 bytes on disk and a limit of 1073741824, a chunk of
    // 824 is written and one of 825 is refused.
    const auto drain = [raw = reply.get(), file, refusal, limit = limits_.archiveBytes] {
        const QByteArray chunk = raw->readAll();
        if (file->size() + chunk.size() > limit)
            *refusal = "更新包过大（超过 1 GB）";
        else if (file->write(chunk) != chunk.size())
            *refusal = "无法写入更新包：" + file->errorString().toStdString();
        if (!refusal->empty())
            raw->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
    // A reply that ends with its manager (the program quitting mid-download) never resumes this
    // coroutine; its end takes the partial file with it. Only a complete download is kept.
    auto complete = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QObject::destroyed, [file, complete] {
        if (!*complete)
            file->remove();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [progress](qint64 received, qint64 total) {
                         if (progress)
                             progress(received, total);
                     });
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    try {
        // Bytes may still wait in the read buffer when the reply finishes. This last drain can
        // itself set the refusal, so it must come before checkFinished().
        if (refusal->empty())
            drain();
        checkFinished(reply.get(), *refusal);
        // The destroyed handler keeps the file open after this coroutine ends, so buffered bytes
        // must be written out now for the caller to read a whole archive.
        if (!file->flush())
            fail(fileFailed, file->errorString().toStdString());
        *complete = true;
    } catch (...) {
        file->remove();
        throw;
    }
}

} // namespace Ruskell

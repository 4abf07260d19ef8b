#pragma once

#include "Base/Error.h"
#include "Platform/NetworkSettings.h"

#include <QCoro/QCoroTask>

#include <QNetworkAccessManager>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace Ruskell {

// The updater's HTTPS traffic. Only https addresses on the allowed hosts are fetched, and a
// redirect is followed only to such an address; the system's proxy and TLS trust apply to every
// request. Bodies are bounded: the manifest is read into memory up to its limit, the archive is
// streamed to a file up to its own.
class NativeUpdateTransfer {
public:
    // A manifest is a few kilobytes, an update a few hundred megabytes.
    struct Limits {
        std::int64_t manifestBytes = 1024 * 1024;
        std::int64_t archiveBytes = std::int64_t{1024} * 1024 * 1024;
    };
    static constexpr std::string_view errorDomain = "Tavrin.UpdateTransfer";

    // Called as bytes arrive: received so far, and the total (-1 while unknown).
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    NativeUpdateTransfer(Platform::NetworkSettings *settings, std::set<std::string> allowedHosts);
    NativeUpdateTransfer(Platform::NetworkSettings *settings, std::set<std::string> allowedHosts,
                         Limits limits);

    // The body of a successful response; throws `Base::Error` (transport, status, refused redirect,
    // oversized body).
    QCoro::Task<std::string> fetchManifest(std::string url);
    // Streams the body into `destination` (created or truncated); throws like `fetchManifest`, and
    // leaves no partial file behind when it throws.
    QCoro::Task<void> download(std::string url, std::filesystem::path destination, Progress progress);

private:
    QNetworkRequest request(const std::string &url) const;
    QNetworkReply *start(const QNetworkRequest &request, std::shared_ptr<std::string> refusal);
    bool allowed(const QUrl &url) const;

    Platform::NetworkSettings *settings_;
    std::set<std::string> allowedHosts_;
    Limits limits_;
    QNetworkAccessManager manager_;
};

} // namespace Ruskell

#include "Ruskell/NativeUpdatePolicy.h"

#include "Base/Url.h"
#include "Ruskell/UpdaterCopy.h"

#include <algorithm>
#include <optional>
#include <string>

namespace Ruskell {

namespace {

using Reason = NativeUpdatePolicy::Failure::Reason;

// The host is taken from the one URL parser the downloader's address also passes: text such as
// "https://allowed.example@other.example/" names other.example, and that is what is checked.
bool isAllowedDownload(const std::string &address, const NativeUpdateConfiguration &configuration) {
    const auto url = Base::Url::parse(address);
    if (!url || url->scheme != "https" || !url->host || url->host->empty())
        return false;
    return configuration.allowedDownloadHosts.contains(url->lowercasedHost());
}

// ASCII digits and letters only: a test for "hexadecimal digit" that accepts other scripts' or
// full-width digits would pass text that no digest comparison can ever match.
bool isDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A short run of ASCII digits, letters and dots: the version is shown in the prompt's title, so
// text of any length (laid out on the main thread) or with control and direction characters (which
// turn what the title reads) is refused.
bool isVersion(std::string_view text) {
    return !text.empty() && text.size() <= NativeUpdatePolicy::maximumVersionLength &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
           });
}

std::optional<Reason> firstFailure(const NativeUpdateManifest &manifest,
                                   const NativeUpdateConfiguration &configuration) {
    if (manifest.schemaVersion != 1)
        return Reason::invalidSchema;
    if (manifest.product != configuration.product)
        return Reason::wrongProduct;
    if (!isVersion(manifest.version) || manifest.build <= 0)
        return Reason::invalidVersion;
    if (!isAllowedDownload(manifest.downloadURL, configuration))
        return Reason::invalidDownloadURL;
    if (!isDigest(manifest.sha256))
        return Reason::invalidChecksum;
    return std::nullopt;
}

} // namespace

NativeUpdatePolicy::Failure::Failure(Reason reason)
    : Base::Error(std::string(errorDomain), static_cast<std::int64_t>(reason) + 1,
                  updaterCopy(sourceText(reason), std::nullopt)),
      reason_(reason) {}

std::string_view NativeUpdatePolicy::Failure::sourceText(Reason reason) {
    switch (reason) {
    case Reason::invalidSchema:
        return "更新清单版本不受支持。";
    case Reason::wrongProduct:
        return "更新包不属于当前应用。";
    case Reason::invalidVersion:
        return "更新版本信息无效。";
    case Reason::invalidDownloadURL:
        return "更新下载地址无效。";
    case Reason::invalidChecksum:
        return "更新包校验值无效。";
    }
    return "更新清单版本不受支持。";
}

void NativeUpdatePolicy::validate(const NativeUpdateManifest &manifest,
                                  const NativeUpdateConfiguration &configuration) {
    if (const auto reason = firstFailure(manifest, configuration))
        throw Failure(*reason);
}

bool NativeUpdatePolicy::isNewer(const NativeUpdateManifest &manifest, std::int64_t runningBuild) {
    return manifest.build > runningBuild;
}

} // namespace Ruskell

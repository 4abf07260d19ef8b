#include "Ruskell/NativeUpdateConfiguration.h"

#include "Base/Url.h"
#include "Ruskell/UpdateBuildSettings.h"
#include "Ruskell/UpdaterLanguage.h"

namespace Ruskell {

namespace {

// Unlike the language choice, the page segment tests prefixes only: "zh-Hans-HK" reads its notes
// in Traditional Chinese but is sent to the Simplified page. Callers pass language codes, for
// which the two rules agree.
std::string_view languageSegment(std::string_view language) {
    const auto id = UpdaterLanguage::normalized(language);
    if (!id.starts_with("zh"))
        return "";
    for (std::string_view prefix : {"zh-hant", "zh-tw", "zh-hk", "zh-mo"})
        if (id.starts_with(prefix))
            return "zh-tw/";
    return "zh/";
}

// Drops the last path component the way a file-style URL does: a trailing "/" belongs to the
// component before it; the root stays the root.
std::string_view withoutLastComponent(std::string_view path) {
    if (path.ends_with('/'))
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
}

} // namespace

NativeUpdateConfiguration NativeUpdateConfiguration::standard() {
    NativeUpdateConfiguration configuration;
    configuration.product = "tavrin";
    configuration.appName = "Tavrin";
    configuration.bundleIdentifier = UpdateBuildSettings::bundleIdentifier;
    configuration.teamIdentifier = UpdateBuildSettings::teamIdentifier;
    configuration.manifestURL = UpdateBuildSettings::manifestURL;
    configuration.allowedDownloadHosts = {UpdateBuildSettings::allowedDownloadHosts.begin(),
                                          UpdateBuildSettings::allowedDownloadHosts.end()};
    configuration.isEnabled = true;
    return configuration;
}

std::optional<std::string> NativeUpdateConfiguration::changelogURL(std::string_view language) const {
    const auto url = Base::Url::parse(manifestURL);
    if (!url)
        return std::nullopt;
    // The parser keeps every component verbatim, so the text before the path is the scheme and
    // the authority exactly as configured. The manifest's query and fragment are not the page's.
    std::size_t suffix = url->path.size();
    if (url->query)
        suffix += 1 + url->query->size();
    if (url->fragment)
        suffix += 1 + url->fragment->size();
    const std::string_view text(manifestURL);
    const auto prefix = text.substr(0, text.size() - suffix);
    const auto root = withoutLastComponent(withoutLastComponent(url->path));
    std::string result(prefix);
    result.append(root.empty() ? "/" : root);
    result.append(languageSegment(language));
    result.append("changelog/");
    return result;
}

} // namespace Ruskell

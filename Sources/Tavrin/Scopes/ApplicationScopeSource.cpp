/*
 * Converts between application bundles and the file URLs that name them. `choose` and `finderURL`
 * produce URLs, `application` checks one against the disk and builds a scope from it, and
 * `shownName` derives a label from the URL text alone. Failures come back as empty results.
 */
#include "Tavrin/Scopes/ApplicationScopeSource.h"

#include "Platform/Desktop.h"

#include <QUrl>

#include <filesystem>

namespace Tavrin::ApplicationScopeSource {

namespace {

constexpr std::string_view finderIdentifier = "com.apple.finder";
constexpr std::string_view finderFallback = "/System/Library/CoreServices/Finder.app";
constexpr std::string_view finderName = "访达";

// A dropped or chosen bundle names the session's path; links are resolved where the files really
// are (inside the desktop's root) and the answer is named again as the program names paths.
std::optional<std::string> resolvedPath(Platform::Desktop &desktop, const std::string &path) {
    const auto &paths = desktop.systemPaths();
    std::error_code error;
    // A path whose last parts do not exist is no error here; a missing bundle has to be caught by
    // the checks in `application`.
    const auto real = std::filesystem::weakly_canonical(paths.resolve(paths.fromSession(path)), error);
    if (error)
        return std::nullopt;
    return paths.systemName(real.string());
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters stay intact.
std::string lowercased(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// What a file manager shows for the bundle, without any ".app" in it.
std::string displayName(const std::string &path) {
    std::filesystem::path named(path);
    if (!named.has_filename()) // "X.app/"
        named = named.parent_path();
    std::string name = named.filename().string();
    constexpr std::string_view suffix = ".app";
    // Removes every occurrence, not just the last: "My.app Tool.app" becomes "My Tool". The search
    // resumes at the same index because the erased text has closed up there.
    for (auto at = name.find(suffix); at != std::string::npos; at = name.find(suffix, at))
        name.erase(at, suffix.size());
    return name;
}

} // namespace

std::string finderURL(Platform::Desktop &desktop) {
    const auto path = desktop.workspace().bundlePathForIdentifier(std::string(finderIdentifier));
    return fileURL(path ? *path : std::string(finderFallback));
}

std::optional<LunketCore::AppScope> application(Platform::Desktop &desktop, std::string_view url) {
    // A plain path without the file scheme is not a local file URL and is rejected below.
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.isLocalFile())
        return std::nullopt;
    const auto path = resolvedPath(desktop, parsed.toLocalFile().toStdString());
    // The extension is tested after links are resolved, so the real bundle's name counts, not the
    // link's; "X.APP" is accepted too.
    if (!path || lowercased(std::filesystem::path(*path).extension().string()) != ".app")
        return std::nullopt;
    const auto bundle = desktop.bundles().open(*path);
    if (!bundle)
        return std::nullopt;
    const auto identifier = bundle->identifier();
    const auto executable = bundle->executablePath();
    // A scope needs a non-empty identifier and a main executable that can be run; a folder merely
    // named like an application fails here.
    if (!identifier || identifier->empty() || !executable || !desktop.bundles().isExecutableFile(*executable))
        return std::nullopt;
    const std::string name = *identifier == finderIdentifier ? std::string(finderName) : displayName(*path);
    return LunketCore::AppScope{*identifier, name, *path};
}

// The title is taken by value so that it lives in the coroutine across the wait; `desktop` is only
// a reference and must outlive the task.
QCoro::Task<std::vector<std::string>> choose(Platform::Desktop &desktop, std::string title,
                                             bool allowsMultipleSelection) {
    Platform::FilePanelOptions options;
    options.title = std::move(title);
    options.allowedTypes = {Platform::FileType::applicationBundle};
    options.multiple = allowsMultipleSelection;
    options.startFolder = "/Applications";
    const auto chosen = co_await desktop.filePanels().chooseOpen(std::move(options));
    std::vector<std::string> urls;
    // When the panel yields no value, the loop runs over an empty list and the caller gets no
    // URLs.
    for (const auto &path : chosen.value_or(std::vector<std::string>{}))
        urls.push_back(fileURL(path));
    co_return urls;
}

// Nothing is looked up on disk, so an application that has since been removed still gets a name.
// Full decoding turns "%20" back into a space.
std::string shownName(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
    return displayName(parsed.path(QUrl::FullyDecoded).toStdString());
}

std::string fileURL(const std::string &path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

} // namespace Tavrin::ApplicationScopeSource

/*
 * Decides what becomes of a request to open a URL or a path. A request is journaled and logged
 * first, then checked against the prefixes set to fail, then sorted by scheme: web and settings
 * URLs are accepted on the spot, while paths and other schemes go on to a search for a handler.
 * That search asks Apps for a bundle whose Info.plist declares the extension or scheme, and
 * handOver passes the document to the running application or starts one. A true result means the
 * request was accepted, not that an application has finished with it.
 */
#include "SimDesktop/Server/Model/Opening.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Journal.h"
#include "SimDesktop/Server/System/FileURL.h"

#include <algorithm>
#include <stdexcept>

namespace SimDesktop {

namespace {

std::string lowercase(std::string s) {
    // Going through unsigned char matters: std::tolower is undefined for negative values, which
    // the bytes of non-ASCII text can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Whether an Info.plist array-of-dictionaries lists `value` under `listKey` (case-insensitive).
bool declares(const PlistValue &info, const std::string &typesKey, const std::string &listKey,
              const std::string &value) {
    const PlistValue *types = info.find(typesKey);
    const auto *array = types ? types->get<PlistValue::Array>() : nullptr;
    if (!array)
        return false;
    for (const auto &type : *array) {
        const PlistValue *list = type.find(listKey);
        const auto *items = list ? list->get<PlistValue::Array>() : nullptr;
        // An entry without a proper list is passed over, so a later entry of the same bundle can
        // still match.
        if (!items)
            continue;
        for (const auto &item : *items)
            if (const auto *s = item.get<std::string>(); s && lowercase(*s) == lowercase(value))
                return true;
    }
    return false;
}

} // namespace

bool Opening::open(const std::string &url, bool reveal, pid_t requester) {
    nlohmann::json entry = {{"url", Journal::clipped(url)}, {"reveal", reveal}, {"pid", requester}};
    if (url.size() > Journal::TextLimit)
        entry["size"] = url.size();
    Journal::append(journal_, std::move(entry));
    log_.server(std::string(reveal ? "reveal " : "open ") + Journal::clipped(url));
    // Runs after journaling, so a failed open still shows in the journal, and before the reveal
    // test, so reveals fail too. rfind from position 0 can match only at the start of the URL.
    for (const auto &prefix : failures_)
        if (url.rfind(prefix, 0) == 0)
            return false;
    if (reveal)
        return true;
    std::string scheme;
    auto colon = url.find(':');
    if (colon != std::string::npos && url[0] != '/')
        scheme = lowercase(url.substr(0, colon));
    if (scheme == "http" || scheme == "https")
        return true;
    if (scheme == "x-apple.systempreferences") {
        // The privacy panes open in the System Settings stand-in, where a person grants trust; a
        // session without the stand-in keeps the open in its journal, as before.
        if (url.find("com.apple.preference.security") != std::string::npos)
            if (const auto settings = apps_.lookupBundle("com.apple.systempreferences"))
                handOver(*settings, url);
        return true;
    }
    // Stays empty for any scheme but file, and that emptiness later selects the search by scheme
    // instead of by extension.
    std::string path;
    if (scheme == "file") {
        try {
            path = apps_.inSession(FileURL::path(url));
        } catch (const std::invalid_argument &) {
            return false;
        }
    } else if (scheme.empty()) {
        path = apps_.inSession(url);
    }
    std::optional<std::filesystem::path> handler;
    if (!path.empty()) {
        // With an error code these filesystem queries answer false on failure instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            return std::filesystem::path(path).extension() == ".app" ? openApplication(path)
                                                                     : true; // folders go to Finder
        if (!std::filesystem::exists(path, ec))
            return false;
        std::string ext = std::filesystem::path(path).extension().string();
        // The extension carries its dot: "notes.TXT" gives ".TXT" and the search uses "TXT". A
        // name with no extension, or with only a trailing dot, gets no handler and the open fails.
        if (ext.size() > 1)
            handler = apps_.findBundle([&](const std::filesystem::path &p) {
                // A bundle that cannot be read counts as declaring nothing, so it does not end the
                // search among the others.
                try {
                    return declares(Bundle::open(p, false).info, "CFBundleDocumentTypes",
                                    "CFBundleTypeExtensions", ext.substr(1));
                } catch (const std::invalid_argument &) {
                    return false;
                }
            });
    } else {
        handler = apps_.findBundle([&](const std::filesystem::path &p) {
            try {
                return declares(Bundle::open(p, false).info, "CFBundleURLTypes", "CFBundleURLSchemes",
                                scheme);
            } catch (const std::invalid_argument &) {
                return false;
            }
        });
    }
    if (!handler)
        return false;
    // For a file the handler receives the resolved session path, not the URL that was asked for.
    return handOver(*handler, path.empty() ? url : path);
}

bool Opening::handOver(const std::filesystem::path &handler, const std::string &document) {
    for (const auto &a : apps_.all()) {
        if (a.bundlePath == handler.string()) {
            if (Connection *c = connections_.connection(a.connection))
                connections_.sendValue(*c, Op::AppCommand, 0,
                                       {{"command", "openDocuments"}, {"urls", {document}}});
            return true;
        }
    }
    try {
        apps_.spawnToOpen(handler, document);
        return true;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

// An application bundle opens as its application: the running one comes forward, else it starts.
bool Opening::openApplication(const std::filesystem::path &bundle) {
    std::error_code ec;
    // Both sides are made canonical so that two spellings of one bundle, say through a symbolic
    // link or a "..", compare equal and no second copy is started.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(bundle, ec);
    for (const auto &a : apps_.all())
        if (!a.bundlePath.empty() && std::filesystem::weakly_canonical(a.bundlePath, ec) == wanted) {
            apps_.activate(a.pid);
            return true;
        }
    try {
        apps_.spawnBundle(bundle, {}, {});
        return true;
    } catch (const std::exception &e) {
        log_.server("cannot open " + bundle.string() + ": " + e.what());
        return false;
    }
}

} // namespace SimDesktop

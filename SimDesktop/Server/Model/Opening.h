#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace SimDesktop {

class Apps;
class Connections;
class Logger;

// Opening a URL or a file as the system's `open` does: web and settings URLs are taken, a folder
// goes to the Finder, an application bundle starts (or comes forward), a document goes to the
// application that declares its extension or scheme. Every request is journaled (`opens`).
class Opening {
public:
    Opening(Connections &connections, Logger &log, Apps &apps)
        : connections_(connections), log_(log), apps_(apps) {}

    // Whether something took the URL; `requester` is the asking process.
    bool open(const std::string &url, bool reveal, pid_t requester);
    nlohmann::json journal() const { return journal_; }
    // Opens of URLs beginning with `prefix` fail from now on.
    void fail(const std::string &prefix) { failures_.push_back(prefix); }

private:
    bool openApplication(const std::filesystem::path &bundle);
    // Hands `document` to `handler`'s running application, else starts it with the document.
    bool handOver(const std::filesystem::path &handler, const std::string &document);

    Connections &connections_;
    Logger &log_;
    Apps &apps_;
    std::vector<std::string> failures_;
    nlohmann::json journal_ = nlohmann::json::array();
};

} // namespace SimDesktop

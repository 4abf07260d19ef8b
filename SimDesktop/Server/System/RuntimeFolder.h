#pragma once

#include <filesystem>
#include <string>

namespace SimDesktop {

// The session's runtime folder (sockets and window images), owned by one server at a time:
// `<root>/private/var/run`, or for a root too long for socket paths a `mkdtemp` folder under
// `$XDG_RUNTIME_DIR` (else /tmp) that goes when the server ends.
class RuntimeFolder {
public:
    RuntimeFolder() = default;
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;
    ~RuntimeFolder();

    // Takes the root's lock, held while this server runs. Throws std::runtime_error when another
    // server holds it (a refused server then touches nothing of the running one).
    void claim(const std::filesystem::path &root);
    // Chooses the folder and empties it; `recorded` is the folder a server recorded for a long
    // root (removed when it is one). Throws std::runtime_error with the reason.
    void prepare(const std::filesystem::path &root, const std::string &recorded);
    const std::filesystem::path &path() const { return path_; }
    // The session programs' own runtime folder (XDG_RUNTIME_DIR), private and emptied with the rest.
    std::filesystem::path programsFolder() const;

private:
    std::filesystem::path path_;
    bool created_ = false;
    int lockFd_ = -1;
};

} // namespace SimDesktop

#pragma once

#include <QString>

#include <filesystem>
#include <string>

namespace Platform::Simulated {

// The paths of a panel over a session's root: it shows and answers the session's own
// ("/Applications/Notes.app") and reads the host's, which lie inside the root. Host paths here are
// clean (no "." or "..", no trailing "/").
class PanelPaths {
public:
    // `home` is the folder "~" names in a typed path (host paths, inside `root`).
    PanelPaths(const std::filesystem::path &root, const std::filesystem::path &home);

    const QString &root() const { return root_; }
    // Whether `hostPath` lies inside the root, as written (links are the lookups' to weigh).
    bool inside(const QString &hostPath) const;
    std::string session(const QString &hostPath) const;
    QString host(const std::string &sessionPath) const;
    // The name a panel's texts give a folder or a file, shown plain ("/" for the root).
    QString named(const QString &hostPath) const;
    // Where a path typed into "前往文件夹…" leads, as a host path: a session path, "~" for the home
    // folder, or one relative to the folder shown; ".." above the session's "/" stays there, as
    // above a disk's.
    QString typed(const QString &text, const QString &hostFolderShown) const;

private:
    QString root_;
    QString home_;
};

} // namespace Platform::Simulated

#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

namespace SimDesktopApps {

// One entry of a folder as the Finder shows it: its name (an application without its ".app") and
// the icon the desktop gives the file.
struct FolderItem {
    QString name;
    QImage icon;
};

// The visible entries of `folder` in name order (hidden files left out, at most `limit`), each with
// the icon `iconOf` finds for its path; nothing when the folder cannot be read.
std::vector<FolderItem> listFolder(const std::filesystem::path &folder, std::size_t limit,
                                   const std::function<QImage(const std::filesystem::path &)> &iconOf);

} // namespace SimDesktopApps

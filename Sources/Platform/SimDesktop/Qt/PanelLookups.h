#pragma once

#include "Base/HeldFolder.h"
#include "Platform/FilePanels.h"

#include <QFileInfo>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace Platform::Simulated {

// What a file panel asks the file system about the folders and files a person chose. Every one of
// these may wait on a file system for as long as it takes (a network share, a waking disk, a hard
// mount whose server is gone), so they run on a reading thread (`FolderReaders`), never on the GUI
// thread where the keyboard tap's callback runs. `root` is the host folder the panel browses;
// links count as what they lead to, everywhere.
namespace PanelLookups {

// Whether the options take files of `type`.
bool allows(const Platform::FilePanelOptions &options, Platform::FileType type);
// Whether `info` may be chosen with these options.
bool acceptable(const Platform::FilePanelOptions &options, const QFileInfo &info);

// A folder as it stands now: whether a panel may show it (a folder, no bundle nor inside one, that
// lies, links resolved, inside the root), and which folder it is.
struct Folder {
    bool enterable = false;
    dev_t device = 0;
    ino_t inode = 0;
};
Folder folder(const QString &hostFolder, const QString &root);

// Where a typed path leads: the folder to show and, for a file or a bundle, its name to select
// there. None where it leads to nothing a panel shows.
struct Destination {
    QString folder;
    QString item;
};
std::optional<Destination> destination(const QString &hostPath, const QString &root);

// A name about to be stored, as it stands now.
struct Stored {
    bool taken = false; // something that is no folder stands there (a file, a link, a named pipe)
    QString refusal;    // why it may not be stored: a link out of the root, a folder of that name
};
Stored stored(const QString &hostPath, const QString &root);

// What a 存储 weighs: the folder shown as it stands now, held open from this check, and the name
// about to be stored in it. What is held is the folder checked: one swapped between the two counts as
// gone (`folder.enterable` false).
struct Storing {
    Folder folder;
    Stored stored;
    Base::HeldFolder held;
};
Storing storing(const QString &hostFolder, const QString &hostPath, const QString &root);

// What an 打开 weighs: the folder shown as it stands now, and why the first of `hostPaths` that may
// not be chosen may not (empty when all may).
struct Choosing {
    Folder folder;
    QString refusal;
};
Choosing choosing(const QString &hostFolder, const QStringList &hostPaths, const QString &root,
                  const Platform::FilePanelOptions &options);

// Why the item at `hostPath` may not be chosen in an open panel with these options, or empty.
QString choiceRefusal(const QString &hostPath, const QString &root,
                      const Platform::FilePanelOptions &options);

// Why the folder `hostPath` may not be entered (it leads out of the root), as a typed path to it
// is refused.
QString notEntered(const QString &hostPath);

} // namespace PanelLookups

} // namespace Platform::Simulated

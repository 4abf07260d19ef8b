#pragma once

#include <QImage>

#include <string>

class QWidget;

namespace Platform {
class Workspace;
}

namespace Tavrin {

// The applications' icons as the scope lists and action rows draw them, read once per bundle path
// and kept for the process. A bundle may sit on a share that answers late or never, and its icon is
// the workspace's answer and then a read of its image: both run on the file work, never at a paint
// on the main thread. A bundle reinstalled with another icon shows it at the program's next start.
// Main thread only.
class AppIconCache {
public:
    // The icon of the bundle at `path` (as the system names it), or null while it is read. The
    // first ask starts the read; `waiting` is repainted when the icon comes, if it still exists.
    static const QImage *icon(Platform::Workspace &workspace, const std::string &path, QWidget &waiting);
};

} // namespace Tavrin

/*
 * Weighs paths against the panel's root by asking the file system afresh on each call. A path must
 * pass twice, once as written and once with its links resolved, and must not lie in a bundle
 * either way. The folder answer also carries device and inode numbers, which let a store confirm
 * that the folder it opened is the one it checked. Refusals travel as text to show, with an empty
 * string meaning none.
 */
#include "Platform/SimDesktop/Qt/PanelLookups.h"

#include "Base/Error.h"
#include "Platform/SimDesktop/Qt/PanelNames.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace Platform::Simulated::PanelLookups {

namespace {

// The added slash keeps siblings out: with top "/a/root", "/a/root/x" is inside and "/a/rooted" is
// not.
bool inside(const QString &path, const QString &top) {
    return path == top || path.startsWith(top + QLatin1Char('/'));
}

// Whether what `info` names, links resolved, lies outside the root (or nowhere: a broken link).
bool leadsOut(const QFileInfo &info, const QString &canonicalRoot) {
    // Qt gives an empty canonical path for anything that does not exist, so a missing item counts
    // as leading out too.
    const QString real = info.canonicalFilePath();
    return real.isEmpty() || !inside(real, canonicalRoot);
}

QString canonical(const QString &root) {
    return QFileInfo(root).canonicalFilePath();
}

bool enterable(const QString &clean, const QString &root, const QString &canonicalRoot) {
    const QFileInfo info(clean);
    // A link may point anywhere: only what it leads to decides, out of the root or into a bundle.
    return inside(clean, root) && info.isDir() && !leadsOut(info, canonicalRoot) &&
           !PanelNames::withinBundle(clean, root) &&
           !PanelNames::withinBundle(info.canonicalFilePath(), canonicalRoot);
}

} // namespace

// An empty list of types means no restriction.
bool allows(const Platform::FilePanelOptions &o, Platform::FileType type) {
    return o.allowedTypes.empty() ||
           std::find(o.allowedTypes.begin(), o.allowedTypes.end(), type) != o.allowedTypes.end();
}

bool acceptable(const Platform::FilePanelOptions &options, const QFileInfo &info) {
    // Tested before the plain folder case, since a bundle is a folder as well and would otherwise
    // be judged by the folders option alone.
    if (PanelNames::isBundle(info))
        return allows(options, Platform::FileType::applicationBundle) ||
               (options.folders && allows(options, Platform::FileType::any));
    if (info.isDir())
        return options.folders;
    if (!options.files)
        return false;
    return allows(options, Platform::FileType::any) ||
           (allows(options, Platform::FileType::json) && PanelNames::isJsonName(info.fileName()));
}

// A path that is missing or no folder gives the default answer, with enterable false and zero
// device and inode.
Folder folder(const QString &hostFolder, const QString &root) {
    Folder now;
    const QString clean = QDir::cleanPath(hostFolder);
    struct stat there {};
    // stat follows links, so the device and inode recorded are those of the folder a link leads
    // to.
    if (::stat(QFile::encodeName(clean).constData(), &there) != 0 || !S_ISDIR(there.st_mode))
        return now;
    now.enterable = enterable(clean, root, canonical(root));
    now.device = there.st_dev;
    now.inode = there.st_ino;
    return now;
}

std::optional<Destination> destination(const QString &hostPath, const QString &root) {
    const QString canonicalRoot = canonical(root);
    const QFileInfo info(hostPath);
    // A file or a bundle: its folder, with it selected.
    if (info.exists() && (!info.isDir() || PanelNames::isBundle(info))) {
        // For "/r/Docs/a.txt" this gives folder "/r/Docs" and item "a.txt". If that folder may not
        // be entered, the answer is none.
        if (enterable(info.absolutePath(), root, canonicalRoot))
            return Destination{info.absolutePath(), info.fileName()};
    } else if (enterable(QDir::cleanPath(hostPath), root, canonicalRoot)) {
        return Destination{QDir::cleanPath(hostPath), {}};
    }
    return std::nullopt;
}

Stored stored(const QString &hostPath, const QString &root) {
    Stored now;
    const QFileInfo file(hostPath);
    // Tested before the folder case, so a link is judged by where it leads. A broken link is
    // refused here too.
    if (file.isSymLink() && leadsOut(file, canonical(root)))
        now.refusal = PanelNames::notFound(file);
    else if (file.isDir() && !file.isSymLink())
        now.refusal =
            QStringLiteral("已有名为“%1”的文件夹，请选取其他名称。").arg(PanelNames::shown(file.fileName()));
    // exists() follows links and is false for a broken one, so the link test is needed to count
    // that name as taken.
    now.taken = (file.exists() || file.isSymLink()) && !file.isDir();
    return now;
}

// The order matters: the folder is checked by path, then opened, then compared. Later work through
// the held descriptor stays with that folder even if the path comes to name another.
Storing storing(const QString &hostFolder, const QString &hostPath, const QString &root) {
    Storing now{folder(hostFolder, root), stored(hostPath, root), {}};
    try {
        now.held = Base::HeldFolder::open(QFile::encodeName(QDir::cleanPath(hostFolder)).toStdString());
    } catch (const Base::Error &) {
        // Gone since the check: refused below as the check's folder.
    }
    // Device and inode together identify a folder. If the open failed or either number differs,
    // the path changed hands in between and the folder counts as not enterable.
    struct stat held {};
    if (!now.held || ::fstat(now.held.descriptor(), &held) != 0 || held.st_dev != now.folder.device ||
        held.st_ino != now.folder.inode)
        now.folder.enterable = false;
    return now;
}

Choosing choosing(const QString &hostFolder, const QStringList &hostPaths, const QString &root,
                  const Platform::FilePanelOptions &options) {
    Choosing now{folder(hostFolder, root), {}};
    // Stops at the first path refused, so the refusal kept is that one's. With no paths, or none
    // refused, it stays empty.
    for (const QString &path : hostPaths)
        if ((now.refusal = choiceRefusal(path, root, options)), !now.refusal.isEmpty())
            break;
    return now;
}

QString choiceRefusal(const QString &hostPath, const QString &root,
                      const Platform::FilePanelOptions &options) {
    const QFileInfo info(hostPath);
    // Comes before the options are weighed, so an item outside the root is reported as not found
    // whatever its type.
    if (leadsOut(info, canonical(root)))
        return PanelNames::notFound(info);
    if (!acceptable(options, info))
        return QStringLiteral("无法选择“%1”。").arg(PanelNames::shown(info.fileName()));
    return {};
}

QString notEntered(const QString &hostPath) {
    return PanelNames::notFound(QFileInfo(hostPath));
}

} // namespace Platform::Simulated::PanelLookups

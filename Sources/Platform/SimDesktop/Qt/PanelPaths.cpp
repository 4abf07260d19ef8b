/*
 * Translates between host paths under the root and the session paths a person sees, by adding or
 * cutting the root as a prefix. It works on text alone and asks nothing of the disk. Typed text is
 * first made a clean absolute session path and only then joined to the root.
 */
#include "Platform/SimDesktop/Qt/PanelPaths.h"

#include "Platform/SimDesktop/Qt/PanelNames.h"

#include <QDir>
#include <QFileInfo>

namespace Platform::Simulated {

PanelPaths::PanelPaths(const std::filesystem::path &root, const std::filesystem::path &home)
    : root_(QDir::cleanPath(QString::fromStdString(root.string()))),
      home_(QDir::cleanPath(QString::fromStdString(home.string()))) {}

bool PanelPaths::inside(const QString &hostPath) const {
    return hostPath == root_ || hostPath.startsWith(root_ + QLatin1Char('/'));
}

// Cuts by the root's length without comparing, so the path must lie inside the root: with root
// "/r", "/r/Docs" gives "/Docs".
std::string PanelPaths::session(const QString &hostPath) const {
    const QString clean = QDir::cleanPath(hostPath);
    if (clean == root_)
        return "/";
    return clean.mid(root_.size()).toStdString();
}

QString PanelPaths::host(const std::string &sessionPath) const {
    return QDir::cleanPath(root_ + QLatin1Char('/') + QString::fromStdString(sessionPath));
}

QString PanelPaths::named(const QString &hostPath) const {
    return hostPath == root_ ? QStringLiteral("/") : PanelNames::shown(QFileInfo(hostPath).fileName());
}

QString PanelPaths::typed(const QString &text, const QString &hostFolderShown) const {
    QString sessionPath;
    // Only "~" alone or before a slash means home; "~x" is taken as a name relative to the folder
    // shown.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        sessionPath = QString::fromStdString(session(home_)) + text.mid(1);
    else if (text.startsWith(QLatin1Char('/')))
        sessionPath = text;
    else
        sessionPath = QString::fromStdString(session(hostFolderShown)) + QLatin1Char('/') + text;
    // Cleaned as a session path first: ".." above the session's "/" stays there.
    sessionPath = QDir::cleanPath(sessionPath);
    // Each turn drops one leading "/..": "/../../etc" becomes "/../etc", then "/etc". A bare "/.."
    // ends empty, which the return turns into "/". This has to come before host(), whose own
    // cleaning would let ".." eat into the root.
    while (sessionPath == QLatin1String("/..") || sessionPath.startsWith(QLatin1String("/../")))
        sessionPath = sessionPath.mid(3);
    return host(sessionPath.isEmpty() ? "/" : sessionPath.toStdString());
}

} // namespace Platform::Simulated

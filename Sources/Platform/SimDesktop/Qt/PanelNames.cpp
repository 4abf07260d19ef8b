/*
 * Judges names typed into or listed by a file panel, and makes new folders. The problem functions
 * return the text to show, or an empty string when the name passes, and the first rule broken
 * decides which text. makeFolder runs the folder rules itself before touching the disk, then does
 * its work relative to one open descriptor.
 */
#include "Platform/SimDesktop/Qt/PanelNames.h"

#include "Base/Text.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Simulated::PanelNames {

namespace {

// Counted in UTF-8 bytes, not characters: 85 Chinese characters of three bytes each make 255 and
// fit, 86 make 258 and do not.
constexpr qsizetype nameBytesLimit = 255;

// Characters that draw nothing: a name of them alone shows as an empty row.
bool drawsNothing(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Format;
}

// Links are not followed, so a broken link still occupies its name.
bool exists(int folder, const QString &name) {
    struct stat status;
    return ::fstatat(folder, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// What both a file's and a folder's name may not be: led by "." (hidden, so no panel lists it again)
// or longer than the file system takes. `tooLong` names what the name is of.
QString hiddenOrTooLong(const QString &name, const QString &tooLong) {
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("以“.”开头的名称由系统保留，请选取其他名称。");
    if (name.toUtf8().size() > nameBytesLimit)
        return tooLong;
    return {};
}

} // namespace

QString shown(const QString &text) {
    return QString::fromStdString(Base::Text::shownLine(text.toStdString()));
}

bool isBundleName(const QString &name) {
    // The length test asks for something before the extension: "a.APP" is a bundle name, ".app"
    // alone is not.
    return name.size() > 4 && name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive);
}

bool isJsonName(const QString &name) {
    return name.size() > 5 && name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

QString storedName(const QString &typed, bool jsonOnly) {
    // "notes" becomes "notes.json" and "notes.txt" becomes "notes.txt.json". An empty name stays
    // empty, so it can still be refused as empty instead of turning into ".json".
    return jsonOnly && !typed.isEmpty() && !isJsonName(typed) ? typed + QLatin1String(".json") : typed;
}

bool isBundle(const QFileInfo &info) {
    // For a link the target's name decides, so a link called "Tool" that leads to "Notes.app" is a
    // bundle.
    return info.isDir() &&
           isBundleName(info.isSymLink() ? QFileInfo(info.canonicalFilePath()).fileName() : info.fileName());
}

bool withinBundle(const QString &hostPath, const QString &top) {
    // Climbs one folder at a time until the path is no longer than top, which is itself not
    // tested. With top "/r", "/r/A.app/Contents" is tested first, then "/r/A.app", which ends the
    // search. The comparison is by length, so the path must lie below top.
    for (QString at = hostPath; at.size() > top.size(); at = QFileInfo(at).absolutePath())
        if (isBundle(QFileInfo(at)))
            return true;
    return false;
}

QString notFound(const QFileInfo &info) {
    return (info.isDir() ? QStringLiteral("找不到文件夹“%1”。") : QStringLiteral("找不到文件“%1”。"))
        .arg(shown(info.fileName()));
}

QString fileNameProblem(const QString &name) {
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("文件名不能包含“/”。要存储到其他文件夹，请用“前往文件夹…”（⌘⇧G）。");
    if (name.isEmpty())
        return QStringLiteral("请输入有效的文件名。");
    return hiddenOrTooLong(name, QStringLiteral("文件名过长，请选取较短的名称。"));
}

QString folderNameProblem(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("请输入文件夹名称。");
    // Must follow the empty test, because all_of is true for an empty name and would give the
    // wrong reason.
    if (std::all_of(name.begin(), name.end(), drawsNothing))
        return QStringLiteral("文件夹名称不能只有空格。");
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("文件夹名称不能包含“/”。");
    if (name.contains(QChar(0)))
        return QStringLiteral("文件夹名称不能包含空字符。");
    if (const QString why = hiddenOrTooLong(name, QStringLiteral("文件夹名称过长，请选取较短的名称。"));
        !why.isEmpty())
        return why;
    if (isBundleName(name))
        return QStringLiteral("以“.app”结尾的文件夹会被当作应用程序，无法打开，请选取其他名称。");
    return {};
}

QString makeFolder(const QString &hostFolder, const QString &name) {
    if (const QString why = folderNameProblem(name); !why.isEmpty())
        return why;
    const QString taken = QStringLiteral("名称“%1”已被使用，请选取其他名称。").arg(shown(name));
    const QString failed = QStringLiteral("无法创建文件夹“%1”。").arg(shown(name));
    // Opened once, so the name checks and the creation act on the same folder even if its path is
    // renamed meanwhile.
    const int folder = ::open(QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return failed;
    QString why;
    // The name is looked up as typed, fully composed and fully decomposed, so "é" as one character
    // meets an existing "e" plus accent. Something may still take the name before mkdirat runs;
    // EEXIST then gives the same answer as the lookup. The reason is settled before close, which
    // could change errno.
    if (exists(folder, name) || exists(folder, name.normalized(QString::NormalizationForm_C)) ||
        exists(folder, name.normalized(QString::NormalizationForm_D)))
        why = taken;
    else if (::mkdirat(folder, QFile::encodeName(name).constData(), 0777) != 0)
        why = errno == EEXIST ? taken : failed;
    ::close(folder);
    return why;
}

} // namespace Platform::Simulated::PanelNames

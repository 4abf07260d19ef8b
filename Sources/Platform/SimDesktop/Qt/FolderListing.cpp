#include "Platform/SimDesktop/Qt/FolderListing.h"

#include "Platform/SimDesktop/Qt/PanelNames.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Platform::Simulated {

namespace {

// The toolkit names kinds in English ("Folder", "json File"); the same kind is one shared text.
QString kindOf(const QString &name, bool folder, bool bundle, QHash<QString, QString> &kinds) {
    if (bundle)
        return QStringLiteral("应用程序");
    if (folder)
        return QStringLiteral("文件夹");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 ? name.mid(dot + 1) : QString();
    auto known = kinds.find(suffix);
    if (known == kinds.end())
        known = kinds.insert(suffix, suffix.isEmpty()
                                         ? QStringLiteral("文稿")
                                         : PanelNames::shown(suffix.toUpper()) + QStringLiteral(" 文稿"));
    return *known;
}

// Adds a run to `runs`, one with the run before it when both are of a kind.
void add(std::vector<FolderListing::Run> &runs, FolderListing::Run::Kind kind) {
    if (!runs.empty() && runs.back().kind == kind)
        ++runs.back().rows;
    else
        runs.push_back({kind, 1});
}

// What an item of the folder is, as its file system already knows it: a share mounted on a folder
// of this one answers for itself, and one whose server is gone would hold this folder's reading
// for good if it were asked. Links count as what they lead to.
std::optional<struct statx> itemStatus(int folder, const char *name, bool &link) {
    constexpr unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME;
    struct statx status {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, wanted, &status) != 0)
        return std::nullopt;
    link = S_ISLNK(status.stx_mode);
    if (link && ::statx(folder, name, AT_STATX_DONT_SYNC, wanted, &status) != 0)
        return std::nullopt; // a broken link
    return status;
}

} // namespace

std::shared_ptr<const FolderListing> FolderListing::read(const QString &folder, bool jsonOnly,
                                                         BundleTest isBundle, const std::atomic<bool> &left) {
    auto listing = std::make_shared<FolderListing>();
    listing->folder_ = folder;
    QHash<QString, QString> kinds;
    std::vector<Item> read;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        const std::unique_ptr<DIR, int (*)(DIR *)> closing(dir, &::closedir);
        while (const dirent *entry = ::readdir(dir)) {
            if (left.load(std::memory_order_relaxed))
                return nullptr;
            // Hidden items (and "." and "..") are left out.
            if (entry->d_name[0] == '.')
                continue;
            bool link = false;
            const auto status = itemStatus(::dirfd(dir), entry->d_name, link);
            // Anything but files and folders is left out.
            if (!status || !(S_ISDIR(status->stx_mode) || S_ISREG(status->stx_mode)))
                continue;
            Item item;
            item.name = QFile::decodeName(entry->d_name);
            item.folder = S_ISDIR(status->stx_mode);
            if (jsonOnly && !item.folder && !PanelNames::isJsonName(item.name))
                continue;
            // A link to a bundle is the bundle.
            item.bundle =
                item.folder &&
                isBundle(link
                             ? QFileInfo(QFileInfo(folder + QLatin1Char('/') + item.name).canonicalFilePath())
                                   .fileName()
                             : item.name);
            item.shown = PanelNames::shown(item.name);
            item.kind = kindOf(item.name, item.folder, item.bundle, kinds);
            item.size = item.folder ? 0 : qint64(status->stx_size);
            item.modified = qint64(status->stx_mtime.tv_sec) * 1000 + status->stx_mtime.tv_nsec / 1'000'000;
            read.push_back(std::move(item));
        }
    }
    if (left.load(std::memory_order_relaxed))
        return nullptr;
    // The program's own language orders names, whatever the process's locale (the "C" locale
    // would order them by code units, "10" before "2"). Names the collator takes for one ("a" and
    // "A") go by their code units, so the order is the names' alone and the same at every reading.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(read.size());
    for (const auto &item : read)
        keys.push_back(collator.sortKey(item.name));
    std::vector<std::size_t> order(read.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey < 0 : read[a].name < read[b].name;
    });
    if (left.load(std::memory_order_relaxed))
        return nullptr;
    listing->items_.reserve(read.size());
    listing->rows_.reserve(qsizetype(read.size()));
    for (std::size_t i : order) {
        listing->rows_.insert(read[i].name, int(listing->items_.size()));
        listing->items_.push_back(std::move(read[i]));
    }
    return listing;
}

std::vector<FolderListing::Run> FolderListing::edits(const FolderListing &from, const FolderListing &to) {
    std::vector<Run> runs;
    const auto &before = from.items_;
    const auto &after = to.items_;
    // Names met out of turn, where two listings disagree on the order (a collator that changed
    // between them): removed where they stood, inserted where they stand now.
    QSet<QString> movedOut;
    std::size_t old = 0, now = 0;
    while (old < before.size() || now < after.size()) {
        const bool oldLeft = old < before.size(), newLeft = now < after.size();
        if (oldLeft && newLeft && before[old].name == after[now].name) {
            add(runs, before[old] == after[now] ? Run::keep : Run::change);
            ++old, ++now;
        } else if (newLeft && (!from.rows_.contains(after[now].name) || movedOut.contains(after[now].name))) {
            add(runs, Run::insert);
            ++now;
        } else if (oldLeft) {
            if (to.rows_.contains(before[old].name))
                movedOut.insert(before[old].name);
            add(runs, Run::remove);
            ++old;
        } else {
            add(runs, Run::insert);
            ++now;
        }
    }
    return runs;
}

} // namespace Platform::Simulated

#include "Platform/SimDesktop/Qt/FolderListing.h"

#include "Platform/SimDesktop/Qt/PanelNames.h"

#include <QCollator>
#include <QDateTime>
#include <QDirIterator>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace Platform::Simulated {

namespace {

// The toolkit names kinds in English ("Folder", "json File"); the same kind is one shared text.
QString kindOf(const QFileInfo &info, FolderListing::BundleTest isBundle, QHash<QString, QString> &kinds) {
    if (isBundle(info))
        return QStringLiteral("应用程序");
    if (info.isDir())
        return QStringLiteral("文件夹");
    const QString suffix = info.suffix();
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

} // namespace

std::shared_ptr<const FolderListing> FolderListing::read(const QString &folder, bool jsonOnly,
                                                         BundleTest isBundle, const std::atomic<bool> &left) {
    auto listing = std::make_shared<FolderListing>();
    listing->folder_ = folder;
    QHash<QString, QString> kinds;
    std::vector<Item> read;
    {
        QDirIterator it(folder, QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            if (left.load(std::memory_order_relaxed))
                return nullptr;
            const QFileInfo info = it.nextFileInfo();
            if (jsonOnly && !info.isDir() && !PanelNames::isJsonName(info.fileName()))
                continue;
            Item item;
            item.name = info.fileName();
            item.shown = PanelNames::shown(item.name);
            item.kind = kindOf(info, isBundle, kinds);
            item.folder = info.isDir();
            item.size = item.folder ? 0 : info.size();
            item.modified = info.lastModified().toMSecsSinceEpoch();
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

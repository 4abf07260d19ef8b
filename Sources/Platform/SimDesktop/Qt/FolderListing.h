#pragma once

#include <QFileInfo>
#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace Platform::Simulated {

// The items of one folder as a file panel lists them, sorted by name as a person reads names ("2"
// before "10", case aside), folders among the files; hidden items (a leading ".") and anything
// but files and folders are left out. A value: made once on a reading thread, then only read.
class FolderListing {
public:
    // One item, ready to be shown.
    struct Item {
        QString name;        // as the file system has it
        QString shown;       // on one line, as written
        QString kind;        // "文件夹", "应用程序", "JSON 文稿"
        bool folder = false; // a bundle too
        bool bundle = false; // an application bundle: chosen, never entered
        qint64 size = 0;
        qint64 modified = 0; // milliseconds since the epoch
        bool operator==(const Item &) const = default;
    };
    // A stretch of rows in the edit that turns one listing of a folder into the next, in row order:
    // rows kept as they were, kept with another size, date or kind, removed, or inserted.
    struct Run {
        enum Kind { keep, change, remove, insert } kind;
        int rows;
        bool operator==(const Run &) const = default;
    };
    // Which folders are application bundles, told apart by name (a link's by the name of what it
    // leads to).
    using BundleTest = bool (*)(const QString &name);

    // The listing of no folder yet.
    FolderListing() = default;
    // Reads `folder` (only JSON files with every folder when `jsonOnly`). Nothing once `left` holds:
    // a reading of a folder no longer shown stops at the next item.
    static std::shared_ptr<const FolderListing> read(const QString &folder, bool jsonOnly,
                                                     BundleTest isBundle, const std::atomic<bool> &left);
    // The edit from `from` to `to`: rows of the same name stand in the same order in both, since the
    // order is by name alone.
    static std::vector<Run> edits(const FolderListing &from, const FolderListing &to);

    const QString &folder() const { return folder_; }
    const std::vector<Item> &items() const { return items_; }
    // The row holding the item `name`, −1 when there is none.
    int rowOf(const QString &name) const { return rows_.value(name, -1); }

private:
    QString folder_;
    std::vector<Item> items_;
    QHash<QString, int> rows_; // by name
};

} // namespace Platform::Simulated

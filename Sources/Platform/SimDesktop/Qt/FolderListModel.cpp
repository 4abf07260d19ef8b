#include "Platform/SimDesktop/Qt/FolderListModel.h"

#include "Base/Text.h"
#include "Platform/SimDesktop/Qt/PanelNames.h"

#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QDirIterator>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QPromise>
#include <QStyle>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>

namespace Platform::Simulated {

struct FolderListModel::Listing {
    QString folder;
    std::vector<Item> items;
    QHash<QString, int> rows; // by name
};

namespace {

enum Column { nameColumn, sizeColumn, kindColumn, dateColumn, columns };

// How often a reading looks whether it is still wanted.
constexpr int checkEvery = 512;

// The toolkit names kinds in English ("Folder", "json File"); the same kind is one shared text.
QString kindOf(const QFileInfo &info, QHash<QString, QString> &kinds) {
    if (PanelNames::isBundle(info))
        return QStringLiteral("应用程序");
    if (info.isDir())
        return QStringLiteral("文件夹");
    const QString suffix = info.suffix();
    auto known = kinds.find(suffix);
    if (known == kinds.end())
        known = kinds.insert(suffix, suffix.isEmpty() ? QStringLiteral("文稿")
                                                      : QString::fromStdString(Base::Text::shownLine(
                                                            suffix.toUpper().toStdString())) +
                                                            QStringLiteral(" 文稿"));
    return *known;
}

// On the worker thread: the folder's items, named and sorted; nothing once no longer wanted.
void readFolder(QPromise<std::shared_ptr<const FolderListModel::Listing>> &promise, const QString &folder,
                bool jsonOnly) {
    auto listing = std::make_shared<FolderListModel::Listing>();
    listing->folder = folder;
    QHash<QString, QString> kinds;
    QDirIterator it(folder, jsonOnly ? QStringList{QStringLiteral("*.json")} : QStringList{},
                    QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    std::vector<FolderListModel::Item> read;
    while (it.hasNext()) {
        if (read.size() % checkEvery == 0 && promise.isCanceled())
            return;
        const QFileInfo info = it.nextFileInfo();
        FolderListModel::Item item;
        item.name = info.fileName();
        item.shown = QString::fromStdString(Base::Text::shownLine(item.name.toStdString()));
        item.kind = kindOf(info, kinds);
        item.folder = info.isDir();
        item.size = item.folder ? 0 : info.size();
        item.modified = info.lastModified().toMSecsSinceEpoch();
        read.push_back(std::move(item));
    }
    // The program's own language orders names, whatever the process's locale (the "C" locale
    // would order them by code units, "10" before "2").
    QCollator collator(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(read.size());
    for (const auto &item : read)
        keys.push_back(collator.sortKey(item.name));
    std::vector<std::size_t> order(read.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    if (promise.isCanceled())
        return;
    listing->items.reserve(read.size());
    listing->rows.reserve(qsizetype(read.size()));
    for (std::size_t i : order) {
        listing->rows.insert(read[i].name, int(listing->items.size()));
        listing->items.push_back(std::move(read[i]));
    }
    promise.addResult(std::move(listing));
}

} // namespace

FolderListModel::FolderListModel(QObject *parent)
    : QAbstractTableModel(parent), listing_(std::make_shared<Listing>()),
      changes_(new QFileSystemWatcher(this)) {
    // One reading at a time, on a thread that ends with the model.
    worker_.setMaxThreadCount(1);
    connect(&reading_, &QFutureWatcherBase::finished, this, &FolderListModel::take);
    connect(changes_, &QFileSystemWatcher::directoryChanged, this, [this](const QString &changed) {
        if (changed != folder_)
            return;
        // Changes while the folder is read are read once that reading is in.
        if (reading_.isRunning())
            readAgain_ = true;
        else
            read();
    });
    const QStyle *style = QApplication::style();
    folderIcon_ = style->standardIcon(QStyle::SP_DirIcon);
    bundleIcon_ = style->standardIcon(QStyle::SP_ComputerIcon);
    fileIcon_ = style->standardIcon(QStyle::SP_FileIcon);
}

FolderListModel::~FolderListModel() {
    reading_.cancel();
    worker_.waitForDone();
}

void FolderListModel::setJsonOnly(bool jsonOnly) {
    jsonOnly_ = jsonOnly;
}

void FolderListModel::show(const QString &hostFolder) {
    if (!folder_.isEmpty())
        changes_->removePath(folder_);
    beginResetModel();
    // The last folder's items are let go on the worker thread: a hundred thousand texts take a while
    // to free.
    worker_.start([gone = std::exchange(listing_, std::make_shared<Listing>())] {});
    folder_ = hostFolder;
    endResetModel();
    changes_->addPath(folder_);
    readAgain_ = false;
    read();
}

void FolderListModel::read() {
    // A reading of another folder, or of this one before it changed, is no longer wanted.
    reading_.cancel();
    reading_.setFuture(QtConcurrent::run(&worker_, readFolder, folder_, jsonOnly_));
}

bool FolderListModel::listing() const {
    return listing_->folder != folder_;
}

void FolderListModel::take() {
    const auto future = reading_.future();
    if (future.isCanceled() || future.resultCount() == 0)
        return;
    std::shared_ptr<const Listing> read = future.result();
    if (read->folder != folder_)
        return;
    beginResetModel();
    std::swap(listing_, read);
    endResetModel();
    worker_.start([gone = std::move(read)] {});
    emit listed();
    if (std::exchange(readAgain_, false))
        this->read();
}

int FolderListModel::rowOf(const QString &name) const {
    return listing() ? -1 : listing_->rows.value(name, -1);
}

const FolderListModel::Item *FolderListModel::item(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != this || std::size_t(index.row()) >= listing_->items.size())
        return nullptr;
    return &listing_->items[std::size_t(index.row())];
}

QString FolderListModel::filePath(const QModelIndex &index) const {
    const Item *shown = item(index);
    return shown ? folder_ + QLatin1Char('/') + shown->name : folder_;
}

int FolderListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(listing_->items.size());
}

int FolderListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant FolderListModel::data(const QModelIndex &index, int role) const {
    const Item *shown = item(index);
    if (!shown)
        return {};
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case nameColumn:
            return shown->shown;
        case sizeColumn:
            return shown->folder ? QStringLiteral("--") : QLocale().formattedDataSize(shown->size);
        case kindColumn:
            return shown->kind;
        case dateColumn:
            return QLocale().toString(QDateTime::fromMSecsSinceEpoch(shown->modified), QLocale::ShortFormat);
        }
    }
    // A row reads its kind after its name, as the platform's rows do.
    if (role == Qt::AccessibleDescriptionRole && column == nameColumn)
        return shown->kind;
    if (role == Qt::DecorationRole && column == nameColumn)
        return shown->kind == QLatin1String("应用程序") ? bundleIcon_
               : shown->folder                          ? folderIcon_
                                                        : fileIcon_;
    if (role == Qt::TextAlignmentRole && column == sizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// The columns speak the program's language, not the toolkit's.
QVariant FolderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString titles[] = {QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("种类"),
                                     QStringLiteral("修改日期")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns)
        return titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace Platform::Simulated

#pragma once

#include <QAbstractTableModel>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QIcon>
#include <QThreadPool>

#include <memory>
#include <vector>

class QFileSystemWatcher;

namespace Platform::Simulated {

// The items of the one folder a file panel shows, in columns (名称, 大小, 种类, 修改日期), sorted by
// name as a person reads names ("2" before "10", case aside), folders among the files. A folder of
// any size costs the GUI thread little: its items are read, named and sorted on a worker thread of
// the model's own, and come in one step once all are there; the view asks only for the rows it
// draws. A listing of a folder no longer shown is dropped, and the folder is read again whenever
// it changes. Hidden items (a leading ".") and anything but files and folders are left out.
class FolderListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // One item, ready to be shown.
    struct Item {
        QString name;  // as the file system has it
        QString shown; // on one line, as written
        QString kind;  // "文件夹", "应用程序", "JSON 文稿"
        bool folder = false;
        qint64 size = 0;
        qint64 modified = 0; // milliseconds since the epoch
    };
    struct Listing;

    explicit FolderListModel(QObject *parent = nullptr);
    ~FolderListModel() override;

    // Only JSON files are listed, with every folder.
    void setJsonOnly(bool jsonOnly);
    // Shows `hostFolder`: no rows at once, its items once read (`listed`).
    void show(const QString &hostFolder);
    QString folder() const { return folder_; }
    // Whether the folder shown is still being read.
    bool listing() const;
    // The row holding the item `name`, −1 when there is none (or not yet).
    int rowOf(const QString &name) const;
    // The host path of a row's item; of the folder shown for no row.
    QString filePath(const QModelIndex &index) const;
    QFileInfo fileInfo(const QModelIndex &index) const { return QFileInfo(filePath(index)); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The rows of the folder shown are in: after `show`, and after each reading again.
    void listed();

private:
    void read();
    void take();
    const Item *item(const QModelIndex &index) const;

    QString folder_;
    bool jsonOnly_ = false;
    bool readAgain_ = false;
    std::shared_ptr<const Listing> listing_;
    QThreadPool worker_;
    QFutureWatcher<std::shared_ptr<const Listing>> reading_;
    QFileSystemWatcher *changes_;
    QIcon folderIcon_, bundleIcon_, fileIcon_;
};

} // namespace Platform::Simulated

#pragma once

#include "Platform/SimDesktop/Qt/FolderListing.h"
#include "Platform/SimDesktop/Qt/GuiInbox.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace Platform::Simulated {

// The items of the one folder a file panel shows, in columns (名称, 大小, 种类, 修改日期). The GUI
// thread never waits for a folder: its items are read, named and sorted on a reading thread
// (`FolderReaders`), and come in one step once all are there; the view asks only for the rows it
// draws. A folder is read once at a time in the whole process: a visit while it is read (this
// panel's or another's) joins that reading. A folder no longer shown is let go at once: its
// reading, however long its file system takes, is abandoned once no visit wants it, and whatever
// it brings later is dropped unseen. The folder is read again
// whenever it changes, its rows then updated in place (the selection and the scroll position stay),
// and a folder that keeps changing is read again at most every `pauseAfter` of its last reading.
class FolderListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using Item = FolderListing::Item;
    using BundleTest = FolderListing::BundleTest;
    struct Visit;

    // The least pause between the end of a reading of a changing folder and the next one, and how
    // many times the reading's own time the pause is at least: a folder written into without end
    // costs its reading thread at most a fifth of a core.
    static constexpr std::chrono::milliseconds pauseAfter{250};
    static constexpr int pausePerReading = 4;

    explicit FolderListModel(BundleTest isBundle, QObject *parent = nullptr);
    ~FolderListModel() override;

    // Only JSON files are listed, with every folder.
    void setJsonOnly(bool jsonOnly);
    // Shows `hostFolder`: no rows at once, its items once read (`listed`).
    void show(const QString &hostFolder);
    QString folder() const { return folder_; }
    // Whether the folder shown is still being read for the first time.
    bool listing() const;
    // The row holding the item `name`, −1 when there is none (or not yet).
    int rowOf(const QString &name) const;
    // The host path of a row's item; of the folder shown for no row.
    QString filePath(const QModelIndex &index) const;
    QFileInfo fileInfo(const QModelIndex &index) const { return QFileInfo(filePath(index)); }
    // The item of a row as its reading found it (a folder or a file, its kind): what a panel decides
    // by, never asking the file system again. Null for no row.
    const Item *itemAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The rows of the folder shown are in: after `show`, and after each reading again.
    void listed();

private:
    using Inbox = GuiInbox<FolderListModel>;
    struct Reading;

    // Has `visit`'s folder read, joining a reading of it under way where one may be joined.
    static void ask(std::shared_ptr<Visit> visit, std::shared_ptr<const FolderListing> shown,
                    std::shared_ptr<Inbox> inbox);
    void read();
    // `late`: the visit joined a reading under way, so its watch started after that reading did.
    void take(std::shared_ptr<Visit> visit, std::shared_ptr<const FolderListing> read,
              const std::vector<FolderListing::Run> &runs, std::chrono::nanoseconds took, bool late);
    void replaceRows(std::shared_ptr<const FolderListing> read, const std::vector<FolderListing::Run> &runs);
    void changed();
    void readAgainSoon();
    void leave();
    const Item *item(int row) const;

    BundleTest isBundle_;
    QString folder_;
    bool jsonOnly_ = false;
    std::shared_ptr<Inbox> inbox_;
    std::shared_ptr<Visit> visit_;
    std::shared_ptr<const FolderListing> listing_;
    // While a reading's edit is applied: the rows from `seam_` on are still those of `leaving_`,
    // from its row `leavingFrom_` on.
    std::shared_ptr<const FolderListing> leaving_;
    int seam_ = 0;
    int leavingFrom_ = 0;
    bool reading_ = false;
    bool readAgain_ = false;
    QElapsedTimer lastEnded_;
    std::chrono::nanoseconds lastTook_{};
    QTimer again_;
    QSocketNotifier *changed_ = nullptr;
    QIcon folderIcon_, bundleIcon_, fileIcon_;
};

} // namespace Platform::Simulated

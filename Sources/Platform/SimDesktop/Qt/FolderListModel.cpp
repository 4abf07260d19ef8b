#include "Platform/SimDesktop/Qt/FolderListModel.h"

#include "Platform/SimDesktop/Qt/FolderReaders.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSocketNotifier>
#include <QStyle>

#include <algorithm>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform::Simulated {

// One folder shown, from `show` until another is: what its readings share with the model. Its
// watch is its own, so nothing of a folder left can reach the next one.
struct FolderListModel::Visit {
    Visit(QString folder, bool jsonOnly, BundleTest isBundle)
        : folder(std::move(folder)), jsonOnly(jsonOnly), isBundle(isBundle),
          changes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    // Let go on a reading thread: the system walks the folder's items to end its watch.
    ~Visit() {
        if (changes >= 0)
            ::close(changes);
    }
    Visit(const Visit &) = delete;
    Visit &operator=(const Visit &) = delete;

    const QString folder;
    const bool jsonOnly;
    const BundleTest isBundle;
    const int changes; // the folder's changes, once `watched`
    std::atomic<bool> watched = false;
    std::atomic<bool> left = false;
    std::weak_ptr<Reading> reading; // the one it waits for (GUI thread)
};

// One reading of a folder, shared by every visit that asked for it meanwhile: however often a
// folder is visited while its file system does not answer, it is read once, on one thread. A
// visit's first reading joins one under way, started or not; a reading again after a change joins
// only one not started yet, which will see the change.
struct FolderListModel::Reading {
    struct Asker {
        std::shared_ptr<Visit> visit;
        std::shared_ptr<const FolderListing> shown; // the rows it shows, for the edit
        std::shared_ptr<Inbox> inbox;
        bool late = false; // joined once the reading had started
    };
    using Key = std::pair<QString, bool>;

    explicit Reading(Key key) : key(std::move(key)) {}

    // The readings under way, by folder and filter.
    static std::mutex &underWayLock() {
        static auto *lock = new std::mutex;
        return *lock;
    }
    static std::map<Key, std::weak_ptr<Reading>> &underWay() {
        static auto *all = new std::map<Key, std::weak_ptr<Reading>>;
        return *all;
    }

    // A visit let go of it: once no visit wants it, it stops at its next item.
    void forget() {
        const std::lock_guard held(lock);
        abandoned =
            std::all_of(askers.begin(), askers.end(), [](const Asker &a) { return a.visit->left.load(); });
    }

    const Key key;
    std::mutex lock;
    bool started = false;
    std::vector<Asker> askers;
    std::atomic<bool> abandoned = false;
};

namespace {

enum Column { nameColumn, sizeColumn, kindColumn, dateColumn, columns };

// What changes a folder's rows: items made, removed, moved in or out (how atomic writes land),
// written, or touched; and the folder itself deleted or moved away, which its panel tells at once.
constexpr std::uint32_t folderChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A hundred thousand texts take a while to free: whatever the GUI thread drops goes to a reading
// thread for that.
template <class Held> void letGo(Held held) {
    if (held)
        FolderReaders::run([held = std::move(held)] {});
}

// Reads every change waiting in `changes`: the reading about to start reads them all.
void drain(int changes) {
    alignas(inotify_event) char buffer[4096];
    while (::read(changes, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

FolderListModel::FolderListModel(BundleTest isBundle, QObject *parent)
    : QAbstractTableModel(parent), isBundle_(isBundle), inbox_(std::make_shared<Inbox>(this)),
      listing_(std::make_shared<const FolderListing>()) {
    again_.setSingleShot(true);
    connect(&again_, &QTimer::timeout, this, &FolderListModel::read);
    // A program that quits with a reading under way ends at once: the reading is abandoned.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            inbox_->cut();
            leave();
        });
    const QStyle *style = QApplication::style();
    folderIcon_ = style->standardIcon(QStyle::SP_DirIcon);
    bundleIcon_ = style->standardIcon(QStyle::SP_ComputerIcon);
    fileIcon_ = style->standardIcon(QStyle::SP_FileIcon);
}

FolderListModel::~FolderListModel() {
    inbox_->cut();
    // Deliveries not taken yet go first, while the model still holds the folder's visit: the last
    // hold on it, which ends its watch, is never this thread's.
    QCoreApplication::removePostedEvents(this);
    leave();
    letGo(std::move(listing_));
}

void FolderListModel::setJsonOnly(bool jsonOnly) {
    jsonOnly_ = jsonOnly;
}

void FolderListModel::leave() {
    again_.stop();
    delete std::exchange(changed_, nullptr);
    if (visit_) {
        visit_->left = true;
        if (const auto reading = visit_->reading.lock())
            reading->forget();
        letGo(std::exchange(visit_, nullptr));
    }
}

void FolderListModel::show(const QString &hostFolder) {
    leave();
    beginResetModel();
    auto gone = std::exchange(listing_, std::make_shared<const FolderListing>());
    folder_ = hostFolder;
    endResetModel();
    letGo(std::move(gone));
    visit_ = std::make_shared<Visit>(hostFolder, jsonOnly_, isBundle_);
    if (visit_->changes >= 0) {
        changed_ = new QSocketNotifier(visit_->changes, QSocketNotifier::Read, this);
        connect(changed_, &QSocketNotifier::activated, this, &FolderListModel::changed);
    }
    reading_ = readAgain_ = false;
    lastEnded_.invalidate();
    lastTook_ = {};
    read();
}

void FolderListModel::read() {
    if (changed_) {
        drain(visit_->changes);
        changed_->setEnabled(true);
    }
    reading_ = true;
    // A reading again works out, on its own thread too, how the rows shown become the new ones.
    ask(visit_, listing_->folder() == folder_ ? listing_ : nullptr, inbox_);
}

void FolderListModel::ask(std::shared_ptr<Visit> visit, std::shared_ptr<const FolderListing> shown,
                          std::shared_ptr<Inbox> inbox) {
    const bool again = shown != nullptr;
    Reading::Asker asker{visit, std::move(shown), std::move(inbox)};
    std::shared_ptr<Reading> reading;
    {
        const std::lock_guard held(Reading::underWayLock());
        auto &slot = Reading::underWay()[{visit->folder, visit->jsonOnly}];
        if ((reading = slot.lock())) {
            const std::lock_guard joining(reading->lock);
            if (!again || !reading->started) {
                asker.late = reading->started;
                reading->askers.push_back(std::move(asker));
                reading->abandoned = false;
                visit->reading = reading;
                return;
            }
        }
        reading = std::make_shared<Reading>(Reading::Key{visit->folder, visit->jsonOnly});
        reading->askers.push_back(std::move(asker));
        slot = reading;
        visit->reading = reading;
    }
    FolderReaders::run(visit->folder, [reading, isBundle = visit->isBundle] {
        QElapsedTimer took;
        took.start();
        // Watched before it is read, so a change while it is read is read again; on this thread,
        // since the system walks the folder's items to start the watch.
        const auto watch = [](Visit &visit) {
            if (visit.changes >= 0 && !visit.left && !visit.watched.exchange(true))
                ::inotify_add_watch(visit.changes, QFile::encodeName(visit.folder).constData(),
                                    folderChanges);
        };
        std::vector<std::shared_ptr<Visit>> first;
        {
            const std::lock_guard held(reading->lock);
            reading->started = true;
            for (const auto &asker : reading->askers)
                first.push_back(asker.visit);
        }
        for (const auto &visit : first)
            watch(*visit);
        auto read =
            FolderListing::read(reading->key.first, reading->key.second, isBundle, reading->abandoned);
        {
            const std::lock_guard held(Reading::underWayLock());
            auto &all = Reading::underWay();
            if (const auto found = all.find(reading->key);
                found != all.end() && found->second.lock() == reading)
                all.erase(found);
        }
        std::vector<Reading::Asker> askers;
        {
            const std::lock_guard held(reading->lock);
            askers = std::move(reading->askers);
        }
        for (auto &asker : askers) {
            if (asker.visit->left)
                continue;
            // Abandoned just as a visit joined: that visit asks afresh.
            if (!read) {
                ask(std::move(asker.visit), std::move(asker.shown), std::move(asker.inbox));
                continue;
            }
            watch(*asker.visit);
            auto runs =
                asker.shown ? FolderListing::edits(*asker.shown, *read) : std::vector<FolderListing::Run>{};
            asker.inbox->post(
                [visit = std::move(asker.visit), read, runs = std::move(runs), late = asker.late,
                 took = std::chrono::nanoseconds(took.nsecsElapsed())](FolderListModel &model) mutable {
                    model.take(std::move(visit), std::move(read), runs, took, late);
                });
        }
    });
}

void FolderListModel::take(std::shared_ptr<Visit> visit, std::shared_ptr<const FolderListing> read,
                           const std::vector<FolderListing::Run> &runs, std::chrono::nanoseconds took,
                           bool late) {
    // The late listing of a folder left: dropped unseen (and the folder's watch, which may be held
    // here last, ended on a reading thread).
    if (visit != visit_) {
        letGo(std::move(visit));
        return letGo(std::move(read));
    }
    reading_ = false;
    lastEnded_.start();
    lastTook_ = took;
    if (listing()) {
        beginResetModel();
        auto gone = std::exchange(listing_, std::move(read));
        endResetModel();
        letGo(std::move(gone));
    } else {
        replaceRows(std::move(read), runs);
    }
    emit listed();
    // A visit that joined a reading under way had its watch started after that reading began: what
    // changed in between is read by the next one.
    if (std::exchange(readAgain_, false) || late)
        readAgainSoon();
}

// The edit applied run by run, each announced as what it is, so the view keeps its selection, its
// current row and its scroll position as rows come and go around them. Between two runs the rows
// before the seam are the new listing's and those from it on the old one's.
void FolderListModel::replaceRows(std::shared_ptr<const FolderListing> read,
                                  const std::vector<FolderListing::Run> &runs) {
    leaving_ = std::exchange(listing_, std::move(read));
    seam_ = leavingFrom_ = 0;
    for (const auto &[kind, rows] : runs)
        switch (kind) {
        case FolderListing::Run::keep:
            seam_ += rows;
            leavingFrom_ += rows;
            break;
        case FolderListing::Run::change:
            seam_ += rows;
            leavingFrom_ += rows;
            emit dataChanged(index(seam_ - rows, 0), index(seam_ - 1, columns - 1));
            break;
        case FolderListing::Run::remove:
            beginRemoveRows({}, seam_, seam_ + rows - 1);
            leavingFrom_ += rows;
            endRemoveRows();
            break;
        case FolderListing::Run::insert:
            beginInsertRows({}, seam_, seam_ + rows - 1);
            seam_ += rows;
            endInsertRows();
            break;
        }
    letGo(std::exchange(leaving_, nullptr));
}

// A change is read by the next reading: the watch rests until that one starts, so a folder written
// into every few milliseconds wakes this thread once per reading, not once per change.
void FolderListModel::changed() {
    drain(visit_->changes);
    changed_->setEnabled(false);
    // A reading under way is never started afresh: a folder that keeps changing would never be read.
    if (reading_)
        readAgain_ = true;
    else
        readAgainSoon();
}

void FolderListModel::readAgainSoon() {
    const auto pause = std::max<std::chrono::nanoseconds>(pauseAfter, pausePerReading * lastTook_);
    const auto since =
        std::chrono::nanoseconds(lastEnded_.isValid() ? lastEnded_.nsecsElapsed() : pause.count());
    if (since >= pause)
        read();
    else
        again_.start(std::chrono::ceil<std::chrono::milliseconds>(pause - since));
}

bool FolderListModel::listing() const {
    return listing_->folder() != folder_;
}

int FolderListModel::rowOf(const QString &name) const {
    return listing() ? -1 : listing_->rowOf(name);
}

const FolderListModel::Item *FolderListModel::item(int row) const {
    if (leaving_ && row >= seam_) {
        const std::size_t at = std::size_t(leavingFrom_ + row - seam_);
        return at < leaving_->items().size() ? &leaving_->items()[at] : nullptr;
    }
    return row >= 0 && std::size_t(row) < listing_->items().size() ? &listing_->items()[std::size_t(row)]
                                                                   : nullptr;
}

const FolderListModel::Item *FolderListModel::itemAt(const QModelIndex &index) const {
    return index.isValid() && index.model() == this ? item(index.row()) : nullptr;
}

QString FolderListModel::filePath(const QModelIndex &index) const {
    const Item *shown = itemAt(index);
    return shown ? folder_ + QLatin1Char('/') + shown->name : folder_;
}

int FolderListModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return leaving_ ? seam_ + int(leaving_->items().size()) - leavingFrom_ : int(listing_->items().size());
}

int FolderListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant FolderListModel::data(const QModelIndex &index, int role) const {
    const Item *shown = itemAt(index);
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
        return shown->bundle ? bundleIcon_ : shown->folder ? folderIcon_ : fileIcon_;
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

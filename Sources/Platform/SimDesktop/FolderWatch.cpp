/*
 * Watches one folder through inotify and turns its events into presenter notices. Opening, reading
 * and closing all run on the watch's own loop, so the state needs no lock, and callbacks run there
 * too. While the folder is missing or lost, a timer keeps trying to watch it again. A notice with
 * no paths means that something may have changed without saying what.
 */
#include "Platform/SimDesktop/FolderWatch.h"

#include "Platform/RunLoop.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <map>
#include <vector>

namespace Platform::Simulated {

namespace {

// IN_CLOSE_WRITE stands in for IN_MODIFY, so a file written in many steps gives one event when its
// writer closes it.
constexpr std::uint32_t itemEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t folderLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
constexpr int searchIntervalMs = 500;

} // namespace

// Lives on the watch's own loop from `open` to `close`.
struct FolderWatch::State {
    std::filesystem::path folder;
    std::function<void(const PresenterNotice &)> onNotice;
    RunLoop loop;
    int fd = -1;
    int watch = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer *search = nullptr;

    State(std::filesystem::path folder, const std::string &name,
          std::function<void(const PresenterNotice &)> onNotice)
        : folder(std::move(folder)), onNotice(std::move(onNotice)), loop(name) {}

    void open() {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Without a descriptor the notifier and timer stay null and no notice ever comes; `close`
        // copes with that state.
        if (fd < 0)
            return;
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read, loop.context());
        QObject::connect(notifier, &QSocketNotifier::activated, loop.context(), [this] { drain(); });
        search = new QTimer(loop.context());
        search->setInterval(searchIntervalMs);
        QObject::connect(search, &QTimer::timeout, loop.context(), [this] {
            // Changes made while no watch was in place left no events, so the folder's return is
            // announced with an empty notice.
            if (arm())
                onNotice({});
        });
        if (!arm())
            search->start();
    }

    void close() {
        // The notifier goes before the descriptor is closed, so it never monitors a closed or
        // reused number.
        delete notifier;
        delete search;
        if (fd >= 0)
            ::close(fd);
    }

    bool arm() {
        // IN_ONLYDIR makes this fail when the path is not a directory, and the search goes on.
        watch = ::inotify_add_watch(fd, folder.c_str(), itemEvents | folderLost | IN_ONLYDIR);
        if (watch < 0)
            return false;
        search->stop();
        return true;
    }

    void lose() {
        // Removing a watch queues an IN_IGNORED event, which `drain` also treats as a loss. By
        // then `watch` is -1, so nothing is removed twice.
        if (watch >= 0)
            ::inotify_rm_watch(fd, watch);
        watch = -1;
        search->start();
        onNotice({});
    }

    void drain() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            // The descriptor is non-blocking, so an empty queue ends the loop with -1 instead of
            // stalling it.
            if (length <= 0)
                return;
            bool lost = false;
            // Notices read before the loss are delivered first, then the loss itself.
            for (const auto &notice : parse(buffer, static_cast<std::size_t>(length), lost))
                onNotice(notice);
            if (lost)
                lose();
        }
    }

    // A move within the folder arrives as "moved from" and "moved to" with one cookie; the pair
    // is one notice. Unpaired halves are moves across the folder's edge: a change of that name.
    std::vector<PresenterNotice> parse(const char *buffer, std::size_t length, bool &lost) {
        std::vector<PresenterNotice> notices;
        // Maps a move's cookie to an index in `notices`; an index survives the vector's
        // reallocation. Moving a to b stores {a, empty} at index 0, and the second half then sets
        // that entry's `to` to b.
        std::map<std::uint32_t, std::size_t> movesFrom;
        for (std::size_t offset = 0; offset < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            // `len` counts the padding NULs, while the string stops at the first one. For "a.txt"
            // padded to 16 bytes, the offset advances by 16 + 16 = 32.
            const std::string name = event.len ? std::string(buffer + offset + sizeof event) : std::string();
            offset += sizeof event + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                // The kernel dropped events, so which names changed is unknown.
                notices.push_back({});
                continue;
            }
            if (event.mask & folderLost) {
                lost = true;
                continue;
            }
            if (name.empty())
                continue;
            const auto path = folder / name;
            if (event.mask & IN_MOVED_FROM) {
                movesFrom[event.cookie] = notices.size();
                notices.push_back({path, {}});
            } else if (const auto from = movesFrom.find(event.cookie);
                       (event.mask & IN_MOVED_TO) && from != movesFrom.end()) {
                notices[from->second].to = path;
                movesFrom.erase(from);
            } else {
                notices.push_back({path, {}});
            }
        }
        return notices;
    }

    // Runs `work` on the watch's loop and waits for it.
    void onLoop(std::function<void()> work) {
        std::promise<void> done;
        loop.perform([&] {
            work();
            done.set_value();
        });
        // `done` and `work` are captured by reference, so this wait keeps them alive. Calling from
        // the loop itself would wait for work that cannot start if it is queued.
        done.get_future().wait();
    }
};

FolderWatch::FolderWatch(std::filesystem::path folder, const std::string &queueName,
                         std::function<void(const PresenterNotice &)> onNotice)
    : state_(std::make_unique<State>(std::move(folder), queueName, std::move(onNotice))) {
    state_->onLoop([state = state_.get()] { state->open(); });
}

FolderWatch::~FolderWatch() {
    // Returns once closing is done, so no read is in progress when the state is destroyed.
    state_->onLoop([state = state_.get()] { state->close(); });
}

} // namespace Platform::Simulated

/*
 * Assembles the desktop from its fakes and runs the one work queue they share. Work enters through
 * enqueue() and leaves through settle(), which runs it on the caller's thread; with auto-settle
 * on, enqueue() also asks the Qt event loop to settle. The mutex covers the queue and its flags
 * but is not held while work runs, so work may queue more.
 */
#include "Platform/Fakes/FakeDesktop.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>
#include <unistd.h>

namespace PlatformFakes {

FakeDesktop::FakeDesktop() : FakeDesktop(Options{}) {}

FakeDesktop::FakeDesktop(Options options) : preferences_(options.ownBundleIdentifier) {
    systemPaths_.emplace(paths_.root() / "root");
    notifications_ = std::make_unique<FakeDarwinNotifications>(*this);
    displays_ = std::make_unique<FakeDisplays>(*this);
    FakeApplication::Setup own;
    own.pid = getpid();
    own.bundleIdentifier = options.ownBundleIdentifier;
    own.localizedName = options.ownName;
    workspace_ = std::make_unique<FakeWorkspace>(*this, own);
    events_ = std::make_unique<FakeEventSystem>(*this, getpid());
    trust_.onRevoke = [this] { events_->invalidateTaps(getpid()); };
}

FakeDesktop::~FakeDesktop() {
    *alive_ = false;
}

void FakeDesktop::enqueue(std::function<void()> work) {
    bool schedule = false;
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(work));
        // One scheduled settle serves a burst: of three items queued before the event loop turns,
        // only the first schedules.
        if (autoSettle_ && !settleScheduled_) {
            settleScheduled_ = true;
            schedule = true;
        }
    }
    if (schedule && QCoreApplication::instance()) {
        std::weak_ptr<bool> alive = alive_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive] {
                if (!alive.lock())
                    return;
                {
                    std::lock_guard lock(queueMutex_);
                    // Cleared before settling, so that work queued from here on can schedule
                    // again.
                    settleScheduled_ = false;
                }
                settle();
            },
            Qt::QueuedConnection);
    }
}

bool FakeDesktop::hasPendingWork() const {
    std::lock_guard lock(queueMutex_);
    return !queue_.empty();
}

int FakeDesktop::settle() {
    // A bound far beyond any real test: code that posts an event for every event it sees would
    // otherwise spin forever.
    constexpr int limit = 100000;
    int ran = 0;
    while (true) {
        std::function<void()> work;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty())
                return ran;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        // The 100000th item still passes; the throw comes after the 100001st has run.
        if (++ran > limit)
            throw std::runtime_error("FakeDesktop::settle: work keeps queuing more work");
    }
}

void FakeDesktop::setAutoSettle(bool on) {
    {
        std::lock_guard lock(queueMutex_);
        autoSettle_ = on;
    }
    // Only enqueue() schedules a settle, so an empty item gets work queued earlier moving.
    if (on && hasPendingWork())
        enqueue([] {});
}

} // namespace PlatformFakes

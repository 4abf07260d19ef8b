/*
 * Collects registry changes per notification under one mutex and turns the first change after a
 * drain into a single callback posted to the port's thread. Adding a notification registers its
 * record before the source is asked, the function from `deliverer` feeds changes into matching
 * records, and `next` empties a record and arms it. The port and its iterators share ownership of
 * `State`, while the deliverer and posted work hold it weakly. The source, `post` and user
 * callbacks are called without the mutex held.
 */
#include "Platform/DeviceNotificationsPort.h"

#include <deque>
#include <map>
#include <mutex>

namespace Platform {

namespace {

struct Notification {
    std::string type;
    std::string serviceClass;
    std::function<void(DeviceIterator &)> callback;
    DeviceIterator *iterator = nullptr;
    std::deque<RegistryEntry> collected;
    bool armed = false; // drained since the last callback; changes before the source answered only collect
};

} // namespace

struct DeviceNotificationsPort::State {
    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<Notification>> notifications;
    // Ids only grow, so a callback posted for a released notification cannot reach a newer one.
    std::uint64_t nextNotification = 1;
    DeviceNotificationsPort::Post post;

    // On the port's thread: the callback of a notification that still exists.
    static void call(const std::weak_ptr<State> &weak, std::uint64_t id) {
        const auto state = weak.lock();
        if (!state)
            return;
        std::shared_ptr<Notification> notification;
        {
            std::lock_guard lock(state->mutex);
            const auto it = state->notifications.find(id);
            if (it == state->notifications.end())
                return;
            // Shared ownership keeps the record and its callback alive after unlocking, even if
            // the callback releases its iterator. The lock must be gone by then, because `next`
            // takes the same non-recursive mutex.
            notification = it->second;
        }
        // The iterator is released on this thread only, so it exists while the callback runs.
        notification->callback(*notification->iterator);
    }

    void deliver(const std::shared_ptr<State> &self, const std::string &type, const std::string &serviceClass,
                 RegistryEntry entry) {
        std::vector<std::uint64_t> due;
        {
            std::lock_guard lock(mutex);
            for (const auto &[id, n] : notifications) {
                if (n->type != type || n->serviceClass != serviceClass)
                    continue;
                n->collected.push_back(entry);
                // If changes 7, 8 and 9 arrive before the callback runs, all three are collected
                // but only 7 finds the record armed and posts.
                if (n->armed) {
                    n->armed = false;
                    due.push_back(id);
                }
            }
        }
        const std::weak_ptr<State> weak = self;
        // Posting by id makes `call` look the notification up again, so one released in the
        // meantime is skipped.
        for (const std::uint64_t id : due)
            post([weak, id] { call(weak, id); });
    }
};

namespace {

class Iterator : public DeviceIterator {
public:
    Iterator(std::shared_ptr<DeviceNotificationsPort::State> state, std::uint64_t id,
             std::shared_ptr<Notification> notification)
        : state_(std::move(state)), id_(id), notification_(std::move(notification)) {}
    // Works after the port is gone too: `state_` keeps the mutex alive, and erasing an id already
    // cleared does nothing.
    ~Iterator() override {
        std::lock_guard lock(state_->mutex);
        state_->notifications.erase(id_);
    }
    RegistryEntry next() override {
        std::lock_guard lock(state_->mutex);
        auto &collected = notification_->collected;
        if (collected.empty()) {
            // Arming happens on the call that returns 0. With one entry collected, the first call
            // returns it and the second arms; a callback that stops earlier leaves later changes
            // collecting silently.
            notification_->armed = true;
            return 0;
        }
        const RegistryEntry entry = collected.front();
        collected.pop_front();
        return entry;
    }

private:
    std::shared_ptr<DeviceNotificationsPort::State> state_;
    std::uint64_t id_;
    std::shared_ptr<Notification> notification_;
};

} // namespace

DeviceNotificationsPort::DeviceNotificationsPort(Arm arm, Post post)
    : arm_(std::move(arm)), state_(std::make_shared<State>()) {
    state_->post = std::move(post);
}

DeviceNotificationsPort::~DeviceNotificationsPort() {
    // Posted callbacks then find no entry, even where a surviving iterator keeps `State` alive.
    std::lock_guard lock(state_->mutex);
    state_->notifications.clear();
}

std::int32_t DeviceNotificationsPort::addMatchingNotification(const std::string &type,
                                                              const std::string &serviceClass,
                                                              std::function<void(DeviceIterator &)> callback,
                                                              std::unique_ptr<DeviceIterator> &iterator) {
    if ((type != ServiceMatchedNotification && type != ServiceTerminatedNotification) || !callback)
        return IOReturnBadArgument;
    auto notification = std::make_shared<Notification>();
    notification->type = type;
    notification->serviceClass = serviceClass;
    notification->callback = std::move(callback);
    std::uint64_t id = 0;
    {
        // Registered before arming so that a change delivered while the source answers is kept.
        // The record is still disarmed, so nothing can post before its iterator exists.
        std::lock_guard lock(state_->mutex);
        id = state_->nextNotification++;
        state_->notifications[id] = notification;
    }
    const Armed armed = arm_(type, serviceClass);
    std::lock_guard lock(state_->mutex);
    if (armed.ioReturn != IOReturnSuccess) {
        state_->notifications.erase(id);
        return armed.ioReturn;
    }
    // What the source saw at arming comes first; changes that raced the answer follow it.
    notification->collected.insert(notification->collected.begin(), armed.present.begin(),
                                   armed.present.end());
    auto made = std::make_unique<Iterator>(state_, id, notification);
    // Non-owning, since the caller owns the iterator and the iterator shares the record.
    notification->iterator = made.get();
    iterator = std::move(made);
    return IOReturnSuccess;
}

DeviceNotificationsPort::Deliver DeviceNotificationsPort::deliverer() const {
    std::weak_ptr<State> weak = state_;
    return [weak](const std::string &type, const std::string &serviceClass, RegistryEntry entry) {
        if (const auto state = weak.lock())
            state->deliver(state, type, serviceClass, entry);
    };
}

} // namespace Platform

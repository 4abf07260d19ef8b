#include "Platform/TapOrder.h"

#include "Platform/ActiveTap.h"

#include <algorithm>

namespace Platform {

namespace {

std::size_t rankOf(TapRole role) {
    return static_cast<std::size_t>(std::ranges::find(tapOrder, role) - tapOrder.begin());
}

} // namespace

// The handle an owner gets: it forwards to the system's tap it currently stands for, and a move
// puts a new one behind it.
class TapOrder::Member final : public EventTap {
public:
    Member(TapRole role, SystemValues::TapPoint point, SystemValues::TapOptions options, std::uint64_t mask,
           TapCallback callback, std::shared_ptr<EventTap> tap)
        : rank_(rankOf(role)), point_(point), options_(options), mask_(mask), callback_(std::move(callback)),
          tap_(std::move(tap)) {}

    std::uint32_t identifier() const override { return current()->identifier(); }
    void enable(bool enabled) override { current()->enable(enabled); }
    bool isEnabled() const override { return current()->isEnabled(); }
    bool isValid() const override { return current()->isValid(); }
    void invalidate() override {
        {
            std::lock_guard lock(lock_);
            removed_ = true;
        }
        current()->invalidate();
    }
    void attach(RunLoop &loop) override {
        {
            std::lock_guard lock(lock_);
            loop_ = &loop;
        }
        current()->attach(loop);
    }
    void detach() override {
        {
            std::lock_guard lock(lock_);
            loop_ = nullptr;
        }
        current()->detach();
    }

    std::size_t rank() const { return rank_; }
    SystemValues::TapPoint point() const { return point_; }
    bool removed() const {
        std::lock_guard lock(lock_);
        return removed_;
    }

    // Re-created at the head of its list. A tap the system invalidated is left to its owner's
    // health check; when no new tap can be made the old one stays where it is.
    void moveToHead(EventSystem &events) {
        RunLoop *loop = nullptr;
        std::shared_ptr<EventTap> old;
        {
            std::lock_guard lock(lock_);
            if (removed_)
                return;
            loop = loop_;
            old = tap_;
        }
        if (!old->isValid())
            return;
        const bool enabled = old->isEnabled();
        auto moved = events.createTap(point_, SystemValues::TapPlacement::Head, options_, mask_, callback_);
        if (!moved)
            return;
        // Off until the old tap is gone, so that no event is seen by both.
        moved->enable(false);
        if (loop)
            moved->attach(*loop);
        {
            std::lock_guard lock(lock_);
            tap_ = moved;
        }
        removeTap(*old);
        moved->enable(enabled);
    }

private:
    std::shared_ptr<EventTap> current() const {
        std::lock_guard lock(lock_);
        return tap_;
    }

    const std::size_t rank_;
    const SystemValues::TapPoint point_;
    const SystemValues::TapOptions options_;
    const std::uint64_t mask_;
    const TapCallback callback_;
    mutable std::mutex lock_;
    std::shared_ptr<EventTap> tap_;
    RunLoop *loop_ = nullptr;
    bool removed_ = false;
};

std::shared_ptr<EventTap> TapOrder::createTap(TapRole role, SystemValues::TapPoint point,
                                              SystemValues::TapOptions options,
                                              std::uint64_t eventsOfInterest, TapCallback callback) {
    auto tap =
        events_.createTap(point, SystemValues::TapPlacement::Head, options, eventsOfInterest, callback);
    if (!tap)
        return nullptr;
    auto member =
        std::make_shared<Member>(role, point, options, eventsOfInterest, std::move(callback), std::move(tap));
    std::vector<std::shared_ptr<Member>> ahead;
    {
        std::lock_guard lock(lock_);
        std::erase_if(members_, [](const std::weak_ptr<Member> &weak) {
            const auto other = weak.lock();
            return !other || other->removed();
        });
        for (const auto &weak : members_)
            if (auto other = weak.lock(); other->point() == point && other->rank() < member->rank())
                ahead.push_back(std::move(other));
        members_.push_back(member);
    }
    // The nearest role first, so that the first role ends at the head.
    std::ranges::sort(ahead, [](const auto &a, const auto &b) { return a->rank() > b->rank(); });
    for (const auto &other : ahead)
        other->moveToHead(events_);
    return member;
}

} // namespace Platform

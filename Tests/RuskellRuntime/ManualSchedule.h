/*
 * Replaces real timers in tests: callbacks wait in a list and run synchronously inside `advance`,
 * on the caller's thread. `schedule` stores an absolute due time and returns a handle whose
 * destruction removes the entry, so the schedule must outlive its handles.
 */
#pragma once

#include "Ruskell/Runtime/NativeUpdateSchedule.h"

#include <algorithm>
#include <list>

namespace Ruskell {

// A schedule whose clock only the test moves: `advance` runs what falls due, in time order.
class ManualSchedule : public NativeUpdateSchedule {
public:
    using Duration = std::chrono::milliseconds;

    std::unique_ptr<Handle> schedule(Duration delay, bool repeating, std::function<void()> work) override {
        entries_.push_back({now_ + delay, repeating ? delay : Duration::zero(), std::move(work)});
        return std::make_unique<EntryHandle>(*this, std::prev(entries_.end()));
    }

    // A repeating entry of 100 ms under `advance(250)` from zero runs at 100 and 200, and is then
    // due at 300.
    void advance(Duration by) {
        const Duration end = now_ + by;
        for (auto next = earliest(); next != entries_.end() && next->due <= end; next = earliest()) {
            now_ = next->due;
            // The callback is copied and the entry updated before the call, because the callback
            // may destroy its own handle and so erase the entry.
            auto work = next->work;
            // A finished one-shot is parked at the maximum time, not erased, since its handle
            // still holds the iterator.
            if (next->interval == Duration::zero())
                next->due = Duration::max();
            else
                next->due += next->interval;
            work();
        }
        now_ = end;
    }
    std::size_t pending() const {
        return std::count_if(entries_.begin(), entries_.end(),
                             [](const auto &e) { return e.due != Duration::max(); });
    }

private:
    struct Entry {
        Duration due;
        Duration interval;
        std::function<void()> work;
    };
    class EntryHandle : public Handle {
    public:
        EntryHandle(ManualSchedule &schedule, std::list<Entry>::iterator entry)
            : schedule_(schedule), entry_(entry) {}
        ~EntryHandle() override { schedule_.entries_.erase(entry_); }

    private:
        ManualSchedule &schedule_;
        std::list<Entry>::iterator entry_;
    };

    std::list<Entry>::iterator earliest() {
        return std::min_element(entries_.begin(), entries_.end(),
                                [](const auto &a, const auto &b) { return a.due < b.due; });
    }

    Duration now_{0};
    std::list<Entry> entries_;
};

} // namespace Ruskell

/*
 * Records the activities that are begun and not yet ended, plus a running total of all begun. One
 * mutex guards all state, so code under test may begin and end activities on other threads while a
 * test looks on.
 */
#pragma once

#include "Platform/Activities.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace PlatformFakes {

class FakeActivities : public Platform::Activities {
public:
    struct Activity {
        std::uint64_t options = 0;
        std::string reason;
    };

    Token begin(std::uint64_t options, const std::string &reason) override {
        std::lock_guard lock(mutex_);
        // Tokens count up from 1, so active() lists activities in the order they began.
        active_[++last_] = {options, reason};
        ++begun_;
        return last_;
    }
    void end(Token token) override {
        std::lock_guard lock(mutex_);
        // Ending an unknown or already ended token changes nothing.
        active_.erase(token);
    }

    std::vector<Activity> active() const {
        std::lock_guard lock(mutex_);
        std::vector<Activity> out;
        for (const auto &[token, activity] : active_)
            out.push_back(activity);
        return out;
    }
    int begun() const {
        std::lock_guard lock(mutex_);
        return begun_;
    }

private:
    mutable std::mutex mutex_;
    std::map<Token, Activity> active_;
    Token last_ = 0;
    int begun_ = 0;
};

} // namespace PlatformFakes

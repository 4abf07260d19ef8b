#pragma once

#include "Platform/Logging.h"

#include <mutex>
#include <string>
#include <vector>

namespace PlatformFakes {

// Keeps every log line for assertions.
class FakeLogging : public Platform::Logging {
public:
    void write(const Platform::LogEntry &entry) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    std::vector<Platform::LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // The messages of one category, in order, from `minimum` up.
    std::vector<std::string>
    messages(const std::string &category,
             Platform::LogEntry::Level minimum = Platform::LogEntry::Level::debug) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto &e : entries_)
            if (e.category == category && e.level >= minimum)
                out.push_back(e.message);
        return out;
    }
    // What an engine's "event=state from=… on=… to=…" debug lines say, in order, without the prefix.
    std::vector<std::string> stateChanges(const std::string &category) const {
        static const std::string prefix = "event=state ";
        std::vector<std::string> out;
        for (const auto &message : messages(category))
            if (message.starts_with(prefix))
                out.push_back(message.substr(prefix.size()));
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Platform::LogEntry> entries_;
};

} // namespace PlatformFakes

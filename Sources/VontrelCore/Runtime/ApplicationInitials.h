#pragma once

#include "VontrelCore/AppEntry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace VontrelCore {

// The initials of application names, worked out off the main thread before anyone asks: the
// switcher hands it the names of the running applications when it starts and of each application
// that launches, so the first Command-Tab finds them known and no transliteration rule ever
// compiles on the main thread.
//
// Main thread only; the work runs elsewhere and shares only a map of finished initials with it,
// under a lock that is never held while a name is transliterated, so the main thread never waits.
class ApplicationInitials {
public:
    // Runs a piece of work off the main thread; Qt's global thread pool by default. A test passes
    // one that holds the work until it lets it go.
    using Worker = std::function<void(std::function<void()>)>;

    explicit ApplicationInitials(Worker worker = {});
    // Work in flight ends after the name at hand; nothing waits for it.
    ~ApplicationInitials();
    ApplicationInitials(const ApplicationInitials &) = delete;
    ApplicationInitials &operator=(const ApplicationInitials &) = delete;

    // Starts working out the initials of those names that are neither known nor asked for yet.
    void prepare(const std::vector<std::string> &names);
    // Never waits: the entry with its initial when it is known, else a pending one (and its name
    // is asked for).
    AppEntry entry(std::int32_t id, const std::string &name);
    // Whether `entry` would give this name its initial now.
    bool knows(const std::string &name) const;

private:
    struct Finished;

    Worker worker_;
    std::shared_ptr<Finished> finished_;
    std::unordered_set<std::string> asked_;
};

} // namespace VontrelCore

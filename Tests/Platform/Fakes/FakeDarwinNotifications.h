#pragma once

#include "Platform/DarwinNotifications.h"
#include "Platform/DarwinObservers.h"

#include <mutex>
#include <string>
#include <vector>

namespace PlatformFakes {

class FakeDesktop;

// Darwin notifications within the fake: a post is delivered to every observer of the name on the
// next settle, in posting order. Posts are also recorded.
class FakeDarwinNotifications : public Platform::DarwinNotifications {
public:
    explicit FakeDarwinNotifications(FakeDesktop &desktop) : desktop_(desktop) {}

    void addObserver(const void *observer, const std::string &name, Callback callback) override;
    void removeObserver(const void *observer, const std::string &name) override;
    void post(const std::string &name) override;

    std::vector<std::string> posted() const;
    std::size_t observerCount(const std::string &name) const;

private:
    FakeDesktop &desktop_;
    Platform::DarwinObservers observers_;
    mutable std::mutex mutex_; // guards `posted_`
    std::vector<std::string> posted_;
};

} // namespace PlatformFakes

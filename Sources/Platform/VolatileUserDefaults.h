#pragma once

#include "Platform/UserDefaults.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {

// A domain that reads through to another until a key is written here, and keeps every write in
// this process's memory only: a run that must change settings for a while (an audit) leaves the
// real store as it was whatever way the run ends.
class VolatileUserDefaults : public UserDefaults {
public:
    explicit VolatileUserDefaults(std::shared_ptr<UserDefaults> base) : base_(std::move(base)) {}

    std::optional<SystemValues::PlistValue> object(const std::string &key) override;
    void set(const std::string &key, const SystemValues::PlistValue &value) override;
    void remove(const std::string &key) override;
    // Nothing is ever written back.
    bool synchronize() override { return true; }

private:
    std::shared_ptr<UserDefaults> base_;
    std::mutex mutex_;
    // A key written here; none for one removed here.
    std::map<std::string, std::optional<SystemValues::PlistValue>> written_;
};

} // namespace Platform

#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace SimDesktop {

// The session's configuration (`session.json`) over the built-in defaults. Every key can also be
// changed at run time (`config set`); a bad file or value is refused with a clear message.
class SessionConfig {
public:
    static nlohmann::json defaults();
    // Reads `<root>/session.json` (missing: defaults). Throws std::invalid_argument naming the key.
    static SessionConfig load(const std::filesystem::path &root);
    // Sets one key (dotted path, e.g. "dock.autohide") to a JSON value; throws std::invalid_argument
    // and changes nothing when the result does not validate.
    void set(const std::string &key, const nlohmann::json &value);
    nlohmann::json get(const std::string &key) const;
    const nlohmann::json &json() const { return values_; }
    // Changes with every successful `set`, so derived caches know when to refresh.
    std::uint64_t generation() const { return generation_; }
    // The values an application's `policies` entry (and `app policy`) may give.
    static bool isActivationPolicy(const std::string &value);
    static bool isHidePolicy(const std::string &value);
    // Records a key in the file itself (the runtime folder of a long root).
    static void record(const std::filesystem::path &root, const std::string &key,
                       const nlohmann::json &value);

private:
    static void validate(const nlohmann::json &values);
    nlohmann::json values_;
    std::uint64_t generation_ = 0;
};

} // namespace SimDesktop

#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>

namespace SimDesktopAppKit {

// A fixture's published state: each publish replaces the file atomically (a temporary file in the
// same folder, then a rename), so a reader never sees half a file. An empty path publishes nothing.
class StateFile {
public:
    explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}
    // Returns false when the file could not be written (the previous one stays).
    bool publish(const nlohmann::json &state);
    // Takes the state and writes it under one lock, so publishers on several threads never put
    // an older state over a newer one.
    bool publish(const std::function<nlohmann::json()> &current);
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    std::mutex mutex_;
};

} // namespace SimDesktopAppKit

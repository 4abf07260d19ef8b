#pragma once

#include <filesystem>
#include <vector>

namespace SimDesktop::UpdateTools {

// What one extraction created, so that a failure can take it back without touching anything
// that was there before: for each path about to be written, the topmost component that does not
// exist yet is noted (everything below it is then this run's own).
class CreatedPaths {
public:
    // Notes the first missing path of `base` / `relative`, walking down from `base`. A walk that
    // meets a symlink stops: nothing is ever removed through one.
    void noteMissing(const std::filesystem::path &base, const std::filesystem::path &relative);
    // Removes what was noted, latest first; errors are ignored (the run has failed already).
    void removeAll() noexcept;

private:
    std::vector<std::filesystem::path> created_;
};

} // namespace SimDesktop::UpdateTools

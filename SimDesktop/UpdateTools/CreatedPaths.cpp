/*
 * Notes the topmost paths an extraction is about to create and deletes them in reverse order if it
 * fails; `noteMissing` must run before the write, since it goes by what is not there yet.
 */
#include "SimDesktop/UpdateTools/CreatedPaths.h"

namespace SimDesktop::UpdateTools {

namespace fs = std::filesystem;

void CreatedPaths::noteMissing(const fs::path &base, const fs::path &relative) {
    fs::path path = base;
    for (const auto &component : relative) {
        path /= component;
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        // Checked before `error`, since a missing path may set that as well.
        if (status.type() == fs::file_type::not_found) {
            if (created_.empty() || created_.back() != path)
                created_.push_back(path);
            return;
        }
        if (error || fs::is_symlink(status))
            return;
    }
}

void CreatedPaths::removeAll() noexcept {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        std::error_code ignored;
        fs::remove_all(*it, ignored);
    }
    created_.clear();
}

} // namespace SimDesktop::UpdateTools

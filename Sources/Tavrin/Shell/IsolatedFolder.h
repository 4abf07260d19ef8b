#pragma once

#include <filesystem>

namespace Tavrin {

// A folder of one isolated run below the temporary folder, named after the process. The name is
// predictable, so the folder is made private (`Base::PrivateTemporaryFolder`); when the name is
// already held by something that is not such a folder of this user (a link planted there), the run
// takes a fresh private folder beside it instead of writing where someone else chose. The folder
// goes with the run.
class IsolatedFolder {
public:
    // Throws `Base::Error` when neither folder can be made.
    explicit IsolatedFolder(const std::filesystem::path &path);
    ~IsolatedFolder();
    IsolatedFolder(const IsolatedFolder &) = delete;
    IsolatedFolder &operator=(const IsolatedFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace Tavrin

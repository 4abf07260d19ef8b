#pragma once

#include <filesystem>

namespace Base {

// A folder of one run below the user's temporary folder. Another user may plant a link or a
// folder of theirs at a predictable name (a name holding the process identifier is one), and the
// run would then write into a place chosen by someone else; so the folder is created with mode
// 0700, and an existing path is used only when it is a real folder of this user that nobody else
// can enter.
class PrivateTemporaryFolder {
public:
    // Creates `path` (its parent must exist) or accepts it as above. Throws `Base::Error` with a
    // sentence that names the path and the reason.
    static void create(const std::filesystem::path &path);
};

} // namespace Base

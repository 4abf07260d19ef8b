#pragma once

#include "SimDesktop/UpdateTools/ToolRun.h"

#include <filesystem>
#include <stdexcept>

namespace SimDesktop::UpdateTools {

// The archive half of `ditto`: PKZip archives only.
namespace Ditto {

// Why an archive or a folder was refused; the message is what the tool prints.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks every entry first and writes only when the whole archive is acceptable, so a hostile
// archive leaves the destination as it was. Keeps permission bits (without set-id and sticky
// bits) and symlinks. Refuses absolute paths, "..", symlinks that leave the destination,
// entries written through a symlink, a top-level bundle that is a symlink, and entry types
// other than files, folders and symlinks. Throws `Failure`.
void extract(const std::filesystem::path &zip, const std::filesystem::path &destination);

// Archives `source` (its contents, or the folder itself with `keepParent`), symlinks as
// symlinks, in name order. Throws `Failure`; a partial archive is removed.
void create(const std::filesystem::path &source, const std::filesystem::path &zip, bool keepParent);

// The tool: `-x -k <zip> <dir>` and `-c -k [--keepParent] <src> <zip>`. 0, or 1 with a message.
int run(ToolRun &run);

} // namespace Ditto

} // namespace SimDesktop::UpdateTools

#pragma once

#include "SimDesktop/UpdateTools/ArchiveBudget.h"
#include "SimDesktop/UpdateTools/ToolRun.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace SimDesktop::UpdateTools {

// The archive half of `ditto`: PKZip archives only.
namespace Ditto {

// Why an archive or a folder was refused; the message is what the tool prints.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws the `Failure` for one entry of an archive, naming it.
[[noreturn]] void refuse(std::string_view entryName, const std::string &why);

// Checks every entry and its data first (`ArchiveCheck`) and writes only when the whole archive
// is acceptable, so a refused archive leaves the destination as it was; a failure while
// writing removes what this run created. Keeps symlinks and permission bits, without set-id,
// sticky, group-write and other-write bits. Throws `Failure`.
void extract(const std::filesystem::path &zip, const std::filesystem::path &destination,
             const ArchiveBudget &budget = {});

// Archives `source` (its contents, or the folder itself with `keepParent`), symlinks as
// symlinks, in name order. Throws `Failure`; an archive that was at `zip` stays as it was.
void create(const std::filesystem::path &source, const std::filesystem::path &zip, bool keepParent);

// The tool: `-x -k <zip> <dir>` and `-c -k [--keepParent] <src> <zip>`. 0, or 1 with a message.
int run(ToolRun &run);

} // namespace Ditto

} // namespace SimDesktop::UpdateTools

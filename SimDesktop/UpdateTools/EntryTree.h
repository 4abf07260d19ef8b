#pragma once

#include "SimDesktop/UpdateTools/ArchiveBudget.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace SimDesktop::UpdateTools {

// The entries of an archive checked so far, as a tree of components, and the rules each new
// entry must pass given the entries before it. A name costs one node per new component, so
// memory grows with the archive's names, never with the square of a deep name. What counts against
// the budget's entries is what extraction writes: each new node (implied folders included, since
// each is one thing on disk), and each entry that names an earlier one again.
class EntryTree {
public:
    explicit EntryTree(const ArchiveBudget &budget) : budget_(budget) {}

    // Checks one entry (`type` is AE_IFREG, AE_IFDIR, AE_IFLNK or anything else to refuse) and
    // returns its path below the destination. Throws `Ditto::Failure`.
    std::string add(std::string_view name, mode_t type, const char *symlinkTarget);

private:
    struct Node {
        std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
        bool file = false, folder = false, symlink = false; // as named by entries
        bool isFolder() const { return folder || !children.empty(); }
    };

    // The nodes the walk did not find, below `from` at `depth`; counts the entry against the budget.
    Node *grow(Node *from, const std::vector<std::string> &components, std::size_t depth,
               std::string_view name);

    const ArchiveBudget &budget_;
    Node root_;
    std::uint64_t written_ = 0;
};

} // namespace SimDesktop::UpdateTools

/*
 * Judges archive entries one at a time against a tree of those accepted before, and returns the
 * normalised path of each. `add` applies the rules on name and type, follows the tree as far as it
 * already reaches, looks for conflicts, and only then lets `grow` charge the budget and make the
 * missing nodes. Entries must be added in archive order, because each is judged by what came
 * earlier. A refusal leaves as an exception from `Ditto::refuse`.
 */
#include "SimDesktop/UpdateTools/EntryTree.h"

#include "SimDesktop/UpdateTools/ArchivePath.h"
#include "SimDesktop/UpdateTools/Ditto.h"

#include <archive_entry.h>

#include <algorithm>

namespace SimDesktop::UpdateTools {

namespace {

using Ditto::refuse;

std::string joinFirst(const ArchivePath::Components &components, std::size_t count) {
    return ArchivePath::join(ArchivePath::Components(components.begin(), components.begin() + count));
}

bool endsWithApp(const std::string &name) {
    // Without this test the subtraction below would wrap around for a short name and substr would
    // throw.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".app";
}

// The rules that need the name alone.
ArchivePath::Components checkedComponents(std::string_view name, mode_t type, const ArchiveBudget &budget) {
    if (name.size() > budget.maxNameBytes)
        refuse(name, "refusing a name longer than " + std::to_string(budget.maxNameBytes) + " bytes");
    const auto components = ArchivePath::split(name);
    if (!components)
        refuse(name, "refusing an absolute path or a \"..\" component");
    if (components->size() > budget.maxDepth)
        refuse(name, "refusing a name deeper than " + std::to_string(budget.maxDepth) + " components");
    for (const auto &component : *components)
        if (component.size() > budget.maxComponentBytes)
            refuse(name, "refusing a name component longer than " + std::to_string(budget.maxComponentBytes) +
                             " bytes");
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
        refuse(name, "refusing an entry that is not a file, a folder or a symlink");
    return *components;
}

} // namespace

std::string EntryTree::add(std::string_view name, mode_t type, const char *symlinkTarget) {
    const auto components = checkedComponents(name, type, budget_);
    Node *node = &root_;
    std::size_t depth = 0;
    // Afterwards `node` is the deepest known node and `depth` the number of components matched:
    // with a/b in the tree, a/b/c/d stops at 2.
    for (; depth < components.size(); ++depth) {
        const auto child = node->children.find(components[depth]);
        if (child == node->children.end())
            break;
        node = child->second.get();
        // Applies to the last component too, so a path that was a symlink cannot be named again by
        // an entry of any type.
        if (node->symlink)
            refuse(name, "refusing to write through the symlink " + joinFirst(components, depth + 1));
        // A file is an obstacle only when more components follow; naming the same file twice
        // passes.
        if (depth + 1 < components.size() && node->file)
            refuse(name, "refusing an entry below the file " + joinFirst(components, depth + 1));
    }
    const bool seen = depth == components.size();
    // `isFolder` covers implied folders: after "a/b", a file named "a" is refused although no
    // entry declared "a" a folder.
    if (seen && type != AE_IFDIR && node->isFolder())
        refuse(name, "refusing a file or symlink in place of an earlier folder");
    if (type == AE_IFLNK) {
        // Only a name of one component is meant: "Foo.APP" is refused here, "dir/Foo.app" is not.
        if (components.size() == 1 && endsWithApp(components.front()))
            refuse(name, "refusing a top-level bundle that is a symlink");
        if (!symlinkTarget || !ArchivePath::symlinkStaysInside(components, symlinkTarget))
            refuse(name, std::string("refusing a symlink that leads out of the destination (") +
                             (symlinkTarget ? symlinkTarget : "") + ")");
        // Earlier symlinks and folders were refused above, so a file is the one case left.
        if (seen && node->file)
            refuse(name, "refusing a symlink in place of an earlier entry");
    }
    node = grow(node, components, depth, name);
    node->folder |= type == AE_IFDIR;
    node->file |= type == AE_IFREG;
    node->symlink |= type == AE_IFLNK;
    return ArchivePath::join(components);
}

EntryTree::Node *EntryTree::grow(Node *from, const std::vector<std::string> &components, std::size_t depth,
                                 std::string_view name) {
    // An entry that names an earlier one is written again, so it costs one all the same.
    written_ += std::max<std::uint64_t>(components.size() - depth, 1);
    // Tested before any node is made. With "a" known, "a/b/c" costs 2; naming "a" again adds no
    // node but costs 1.
    if (written_ > budget_.maxEntries)
        refuse(name, "the archive holds more than " + std::to_string(budget_.maxEntries) + " entries");
    for (; depth < components.size(); ++depth)
        from = from->children.emplace(components[depth], std::make_unique<Node>()).first->second.get();
    return from;
}

} // namespace SimDesktop::UpdateTools

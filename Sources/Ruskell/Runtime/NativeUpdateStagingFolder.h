#pragma once

#include "Ruskell/NativeUpdateConfiguration.h"

#include <filesystem>

namespace Ruskell {

// The staging folder of one update attempt ("<product>-update-<UUID>" in the temporary folder),
// removed when its holder lets it go, whatever the attempt's outcome. Every process that uses one
// holds a shared lock on it, so a start can sweep the folders of killed runs (no lock left) while
// never touching one that is in use.
class NativeUpdateStagingFolder {
public:
    // A new, empty folder, held. Throws `Base::Error`.
    static NativeUpdateStagingFolder create(const std::filesystem::path &temporary,
                                            const NativeUpdateConfiguration &configuration);
    // Holds an existing folder (the helper's own) so that it is removed at the end; nothing when
    // `folder` is not a staging folder of this product.
    static NativeUpdateStagingFolder adopt(const std::filesystem::path &folder,
                                           const NativeUpdateConfiguration &configuration);
    // Removes the staging folders of this product that no process holds.
    static void sweep(const std::filesystem::path &temporary, const NativeUpdateConfiguration &configuration);

    NativeUpdateStagingFolder() = default;
    NativeUpdateStagingFolder(NativeUpdateStagingFolder &&other) noexcept;
    NativeUpdateStagingFolder &operator=(NativeUpdateStagingFolder &&other) noexcept;
    ~NativeUpdateStagingFolder();

    const std::filesystem::path &path() const { return path_; }
    // Lets the folder go without removing it: another process (the helper) takes it over.
    void handOver();

private:
    NativeUpdateStagingFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
    void release(bool remove);

    std::filesystem::path path_;
    int lock_ = -1;
};

} // namespace Ruskell

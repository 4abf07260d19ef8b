#pragma once

#include "Quenlar/ConfigurationDocument.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace Tavrin {

// The local folder of backup copies ("Configuration Backups" in the data folder): copies of
// documents the storage let go of, and the names under which replaced files are set aside.
class ConfigurationBackups {
public:
    // How many "unsaved" backups are kept: every refused save writes one, and the oldest beyond
    // these go, so the newest refused change is always there and the folder stays bounded.
    static constexpr std::size_t unsavedKept = 5;

    explicit ConfigurationBackups(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path &folder() const { return folder_; }
    // Writes `document` as "<label>-<seconds>-<UUID>.json", making the folder if needed; throws
    // what failed.
    std::filesystem::path write(const Quenlar::ConfigurationDocument &document,
                                const std::string &label) const;
    // Writes a change a save could not keep as an "unsaved" backup, then removes the oldest of
    // its own such backups beyond `unsavedKept`; throws when the copy could not be written.
    void writeUnsaved(const Quenlar::ConfigurationDocument &document) const;
    // Keeps a change the folder in use had not taken when the program ended as an "unwritten"
    // backup, and remembers its name for `takeUnwrittenAtQuit`; throws what failed.
    void keepUnwrittenAtQuit(const Quenlar::ConfigurationDocument &document) const;
    // The line naming the backup kept at the last quit, once; none when there is none.
    std::optional<std::string> takeUnwrittenAtQuit() const;
    // A fresh name for a file set aside before it is replaced: "<prefix><UUID>.json".
    std::filesystem::path replacedFile(const std::string &prefix) const;

private:
    void keepOnlyNewestUnsaved(const std::filesystem::path &newest) const;

    std::filesystem::path folder_;
};

} // namespace Tavrin

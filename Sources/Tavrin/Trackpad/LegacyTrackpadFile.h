#pragma once

#include "Quenlar/TrackpadConfiguration.h"

#include <filesystem>

namespace Tavrin {

// The trackpad's older settings file "settings.json", from before the configuration document. Its
// content has the fields and JSON form of the document's trackpad section, so it is read and
// written as a `TrackpadConfiguration` (not validated: the file is kept readable as it was
// written). A file without "presetVersion" predates the reference preset and is migrated when
// loaded, after a one-time byte copy beside it.
class LegacyTrackpadFile {
public:
    static constexpr const char *fileName = "settings.json";
    static constexpr const char *backupName = "settings.before-reference-migration.json";
    static constexpr const char *finderIdentifier = "com.apple.finder";
    static constexpr const char *finderName = "访达";

    explicit LegacyTrackpadFile(std::filesystem::path folder);

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path backupPath() const;

    // The settings to start with: the default section when there is no file, otherwise the file's,
    // migrated when it predates the preset, threshold clamped. Throws `Base::Error` when the file
    // cannot be read or decoded or the backup cannot be made; the file is never changed here.
    Quenlar::TrackpadConfiguration load() const;
    // Writes compactly and atomically, creating the folder; always with the current preset
    // generation. Throws `Base::Error`.
    void save(Quenlar::TrackpadConfiguration settings) const;

private:
    void backUp() const;

    std::filesystem::path path_;
};

} // namespace Tavrin

#include "Tavrin/Trackpad/LegacyTrackpadFile.h"

#include "Base/Files.h"
#include "LunketCore/SettingsFile.h"
#include "Trelkit/ReferencePreset.h"

#include <algorithm>

namespace Tavrin {

using Quenlar::TrackpadConfiguration;

LegacyTrackpadFile::LegacyTrackpadFile(std::filesystem::path folder) : path_(std::move(folder) / fileName) {}

std::filesystem::path LegacyTrackpadFile::backupPath() const {
    return path_.parent_path() / backupName;
}

TrackpadConfiguration LegacyTrackpadFile::load() const {
    // Only a file that is known to be missing starts afresh; one that cannot be examined fails the
    // read, so it is never replaced by the defaults.
    const auto bytes = LunketCore::SettingsFile::read(path_);
    if (!bytes)
        return {};
    const auto value = Base::Json::parse(*bytes);
    auto settings = TrackpadConfiguration::fromJson(Base::Json::Reader(value));
    if (!settings.presetVersion) {
        backUp();
        settings.mappings = Trelkit::ReferencePreset::migrate(settings.mappings);
        if (std::ranges::none_of(settings.apps,
                                 [](const auto &scope) { return scope.id == finderIdentifier; }))
            settings.apps.push_back({finderIdentifier, finderName});
    }
    settings.threshold = std::clamp(settings.threshold, TrackpadConfiguration::smallestThreshold,
                                    TrackpadConfiguration::largestThreshold);
    return settings;
}

// Taken once: a later migration (after the user restored an old file) keeps the first copy.
void LegacyTrackpadFile::backUp() const {
    std::error_code error;
    if (std::filesystem::symlink_status(backupPath(), error).type() == std::filesystem::file_type::not_found)
        Base::Files::copyFile(path_, backupPath());
}

void LegacyTrackpadFile::save(TrackpadConfiguration settings) const {
    settings.presetVersion = TrackpadConfiguration::currentPresetVersion;
    Base::Files::createDirectories(path_.parent_path());
    Base::Files::writeAtomically(path_, Base::Json::write(settings.toJson(), {.compact = true}));
}

} // namespace Tavrin

#include "Tavrin/Storage/ConfigurationMigration.h"

#include "Base/Files.h"
#include "LunketCore/ConfigurationError.h"
#include "LunketCore/SettingsFile.h"

#include <array>

namespace Tavrin::ConfigurationMigration {

namespace {

struct Copy {
    const char *source;      // below Application Support
    const char *destination; // in the data folder
};

// In order: the first source found for a destination wins, so "Selkap" comes before the others.
constexpr std::array<Copy, 7> copies{{
    {"Selkap/settings.json", "settings.json"},
    {"Selkap/keyboard.json", "keyboard.json"},
    {"Selkap/input.json", "input.json"},
    {"Selkap/mouse-gestures.json", "mouse-gestures.json"},
    {"Selkap/tavrin.json", "tavrin.json"},
    {"Dorvum/settings.json", "settings.json"},
    {"Lunket/configuration.json", "keyboard.json"},
}};

// Anything at a destination counts, a dangling link too: it is never replaced.
bool occupied(const std::filesystem::path &path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// A source is there only when it leads to something: a link to nothing (or a loop) holds no
// settings, and trying to copy it would stop every row after it at every start.
bool present(const std::filesystem::path &path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(path, error));
}

// Refused like the document itself: a larger file could never be used, and copying it would cost
// time and space at every start until its copy is whole.
void checkSize(const std::filesystem::path &source) {
    std::error_code error;
    const auto size = std::filesystem::file_size(source, error);
    if (!error && size > LunketCore::SettingsFile::sizeCap)
        throw LunketCore::ConfigurationError::invalid(LunketCore::SettingsFile::tooLargeMessage);
}

} // namespace

void prepare(const std::filesystem::path &root) {
    const auto data = root / "Tavrin";
    Base::Files::createDirectories(data);
    for (const auto &copy : copies) {
        const auto source = root / copy.source;
        const auto destination = data / copy.destination;
        // What a copy cut short at an earlier start left behind.
        Base::Files::removeTemporaries(destination);
        if (occupied(destination) || !present(source))
            continue;
        checkSize(source);
        Base::Files::copyFile(source, destination);
    }
}

} // namespace Tavrin::ConfigurationMigration

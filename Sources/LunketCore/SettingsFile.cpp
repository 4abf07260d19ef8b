#include "LunketCore/SettingsFile.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "LunketCore/ConfigurationError.h"

#include <cerrno>
#include <system_error>

namespace LunketCore::SettingsFile {

std::optional<std::string> read(const std::filesystem::path &path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    // A path that cannot be examined (a link loop, a forbidden folder) fails the read below with
    // the system's reason.
    if (std::filesystem::is_regular_file(status)) {
        const auto size = std::filesystem::file_size(path, error);
        if (!error && size > sizeCap)
            throw ConfigurationError::invalid(tooLargeMessage);
    }
    // The cap again while reading: the file may grow after its size was taken.
    try {
        return Base::Files::readAll(path, sizeCap);
    } catch (const Base::Error &failure) {
        if (failure.code() == EFBIG)
            throw ConfigurationError::invalid(tooLargeMessage);
        throw;
    }
}

} // namespace LunketCore::SettingsFile

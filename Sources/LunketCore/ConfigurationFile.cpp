#include "LunketCore/ConfigurationFile.h"

#include "Base/Files.h"

#include <system_error>

namespace LunketCore {

Configuration ConfigurationFile::read() const {
    std::error_code error;
    // A dangling link counts as no file; anything else that exists must be readable.
    if (!std::filesystem::exists(url, error) && !error)
        return Configuration();
    const auto bytes = Base::Files::readAll(url);
    const auto json = Base::Json::parse(bytes);
    auto configuration = Configuration::fromJson(Base::Json::Reader(json));
    configuration.validate();
    return configuration;
}

void ConfigurationFile::write(const Configuration &configuration) const {
    configuration.validate();
    // Encode before touching the disk, so a value that cannot be written creates no folder either.
    const auto bytes = Base::Json::write(configuration.toJson(), {.escapeSlash = true});
    if (url.has_parent_path())
        Base::Files::createDirectories(url.parent_path());
    Base::Files::writeAtomically(url, bytes);
}

} // namespace LunketCore

#include "LunketCore/ConfigurationFile.h"

#include "Base/Files.h"
#include "LunketCore/SettingsFile.h"

namespace LunketCore {

Configuration ConfigurationFile::read() const {
    const auto bytes = SettingsFile::read(url);
    if (!bytes)
        return Configuration();
    const auto json = Base::Json::parse(*bytes);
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

#pragma once

#include "LunketCore/Configuration.h"

#include <filesystem>

namespace LunketCore {

// The older per-feature keyboard file, keyboard.json. Unlike the configuration document it is
// written with "/" escaped as "\/", which earlier versions of the program wrote and read.
struct ConfigurationFile {
    std::filesystem::path url;

    explicit ConfigurationFile(std::filesystem::path url) : url(std::move(url)) {}

    // The validated configuration in the file, or `Configuration()` when there is no file (nothing
    // is created). Reading never changes the file. Throws the read, decoding or validation error.
    Configuration read() const;
    // Validates, creates the missing parent folders and replaces the file atomically. An invalid
    // configuration leaves the disk untouched.
    void write(const Configuration &configuration) const;
};

} // namespace LunketCore

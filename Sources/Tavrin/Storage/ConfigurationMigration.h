#pragma once

#include <filesystem>

namespace Tavrin {

// Copies the settings of the older configuration folders ("Selkap", "Dorvum", "Lunket" in the
// user's Application Support folder) into the data folder as its older per-feature files, so
// that the configuration document can be seeded from them. It only adds files: nothing is
// overwritten, moved or deleted, so running it at every start is harmless.
namespace ConfigurationMigration {

// `root` is the user's Application Support folder. Throws the file system's `Base::Error` of the
// first step that fails; the copies before it stay, the rest are tried again next time.
void prepare(const std::filesystem::path &root);

} // namespace ConfigurationMigration

} // namespace Tavrin

#pragma once

#include "Base/HeldFolder.h"

#include <filesystem>
#include <string>
#include <string_view>

// The JSON Schema (draft 2020-12) of the configuration document, written beside the configuration
// file and every exported copy so that editors can check and complete the file. The program itself
// never reads it.
namespace Quenlar::ConfigurationSchema {

inline constexpr std::string_view fileName = "tavrin.schema.json";

// The schema's bytes: the same on every call. Throws only when writing fails.
std::string data();

// Keeps `directory`/tavrin.schema.json current: writes it atomically unless it already holds
// exactly these bytes. An unreadable or different file is replaced; a write failure is thrown.
void install(const std::filesystem::path &directory);
// As `install`, into the folder held: nothing is read or written outside it, whatever stands at its
// path or at the schema's name now (a link there is replaced, never followed).
void install(const Base::HeldFolder &folder);

} // namespace Quenlar::ConfigurationSchema

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Base::Files {

// As `readAll`, for a file someone else may have planted: never through a link at its name, and
// refused when another user owns it or others can write it. Throws `Base::Error` with the reason.
std::string readOwn(const std::filesystem::path &path, std::uint64_t maxBytes = UINT64_MAX);

} // namespace Base::Files

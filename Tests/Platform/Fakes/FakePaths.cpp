/*
 * Builds a uniquely named temporary tree on construction and deletes it recursively on
 * destruction.
 */
#include "Platform/Fakes/FakePaths.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace PlatformFakes {

FakePaths::FakePaths() {
    // mkdtemp overwrites the trailing XXXXXX in place, so the string must be mutable and is the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "platform-fake-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
    std::filesystem::create_directories(applicationSupport());
    std::filesystem::create_directories(preferences());
    std::filesystem::create_directories(temporary());
}

FakePaths::~FakePaths() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

} // namespace PlatformFakes

#pragma once

#include "Platform/Paths.h"

#include <filesystem>

namespace PlatformFakes {

// A private temporary tree standing in for the user's folders; removed with the fake.
class FakePaths : public Platform::Paths {
public:
    FakePaths();
    ~FakePaths() override;
    FakePaths(const FakePaths &) = delete;
    FakePaths &operator=(const FakePaths &) = delete;

    std::filesystem::path home() override { return root_ / "home"; }
    std::filesystem::path applicationSupport() override { return home() / "Library" / "Application Support"; }
    std::filesystem::path preferences() override { return home() / "Library" / "Preferences"; }
    std::filesystem::path temporary() override { return root_ / "tmp"; }
    const std::filesystem::path &root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace PlatformFakes

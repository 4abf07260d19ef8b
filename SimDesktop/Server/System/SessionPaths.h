#pragma once

#include "SimDesktop/Server/System/RuntimeFolder.h"

#include <filesystem>
#include <map>
#include <string>

namespace SimDesktop {

class SessionConfig;

// Where the session lives: its root, its user's home and log folder, its runtime folder and the
// socket in it, and the environment every program started in it gets. The user's name is known
// once the configuration is read, before any component asks.
class SessionPaths {
public:
    SessionPaths(std::filesystem::path root, std::filesystem::path standInBinary)
        : root_(std::move(root)), standInBinary_(std::move(standInBinary)) {}

    void setUserName(std::string name) { userName_ = std::move(name); }
    const std::string &userName() const { return userName_; }
    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path home() const { return root_ / "Users" / userName_; }
    std::filesystem::path logFolder() const { return root_ / "private" / "var" / "log"; }
    const std::filesystem::path &standInBinary() const { return standInBinary_; }
    RuntimeFolder &runtime() { return runtime_; }
    std::filesystem::path runtimeFolder() const { return runtime_.path(); }
    std::string socketPath() const { return (runtime_.path() / "app").string(); }
    std::map<std::string, std::string> environment(const SessionConfig &config) const;

private:
    std::filesystem::path root_;
    std::filesystem::path standInBinary_;
    std::string userName_;
    RuntimeFolder runtime_;
};

} // namespace SimDesktop

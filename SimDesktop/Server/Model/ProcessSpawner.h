#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace SimDesktop::ProcessSpawner {

// Starts `executable` in a new session with the server's environment overlaid by `environment`,
// the signal mask and dispositions reset, standard input from /dev/null and both outputs appended
// to `log`. Returns the pid or throws std::invalid_argument with the reason.
pid_t spawn(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
            const std::map<std::string, std::string> &environment, const std::filesystem::path &log);

} // namespace SimDesktop::ProcessSpawner

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ConfigurationWriter {

struct KillReport {
    int kills = 0;
    // What was wrong after a kill: a configuration file that is missing or not a valid document,
    // or a left-over file that could pass for the configuration.
    std::vector<std::string> faults;
    // Most temporary files of killed writes lying beside the file at once.
    int mostLeftovers = 0;
    double seconds = 0;
};

// Starts the writer on `root`/tavrin.json `kills` times, kills it with SIGKILL at a random moment
// of its saving (0 to 20 ms after its first save), and checks the folder after each kill.
KillReport killWriterRepeatedly(const std::filesystem::path &root, int kills, unsigned seed);

} // namespace ConfigurationWriter

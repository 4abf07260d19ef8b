/*
 * Kills a saving process over and over and gathers what each kill left on disk. Each round spawns
 * the writer with a pipe as its standard output, waits for one byte, sleeps a random time, then
 * kills and reaps it before the folder is read. The file is kept between rounds, so a later writer
 * starts from what the last kill left. Faults pile up in one report, and only a failed start ends
 * the loop early.
 */
#include "ConfigurationWriter/KillLoop.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

extern char **environ;

namespace ConfigurationWriter {

namespace {

// Starts the writer and waits for its first save; answers its pid, or 0 when it failed.
pid_t startWriter(const std::filesystem::path &root, const std::filesystem::path &file) {
    int fds[2];
    if (::pipe(fds) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. The parent closes its own copy
    // after the spawn, since otherwise the read below would never see end of file when the writer
    // dies before saving.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string program = CONFIGURATION_WRITER;
    const std::string rootText = root.string();
    const std::string fileText = file.string();
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(rootText.c_str()),
                    const_cast<char *>(fileText.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char byte = 0;
    const bool saved = spawned == 0 && ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    // A writer that ended or closed the pipe without sending its byte is still a child, so it is
    // reaped here to leave no zombie.
    if (spawned == 0 && !saved) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return saved ? pid : 0;
}

void check(const std::filesystem::path &file, KillReport &report) {
    try {
        Quenlar::ConfigurationDocument::decode(Base::Files::readAll(file));
    } catch (const std::exception &error) {
        report.faults.push_back("kill " + std::to_string(report.kills) + ": " + error.what());
    }
    int leftovers = 0;
    for (const auto &entry : std::filesystem::directory_iterator(file.parent_path())) {
        const auto name = entry.path().filename().string();
        if (name == file.filename().string())
            continue;
        // For tavrin.json this takes names such as ".tavrin.json.x.tmp". They are counted, not
        // reported as faults.
        if (name.starts_with("." + file.filename().string() + ".") && name.ends_with(".tmp"))
            ++leftovers;
        else
            report.faults.push_back("kill " + std::to_string(report.kills) + ": unexpected file " + name);
    }
    report.mostLeftovers = std::max(report.mostLeftovers, leftovers);
}

} // namespace

KillReport killWriterRepeatedly(const std::filesystem::path &root, int kills, unsigned seed) {
    const auto folder = root / "config";
    std::filesystem::create_directories(folder);
    const auto file = folder / "tavrin.json";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 20'000);
    KillReport report;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kills; ++i) {
        const pid_t pid = startWriter(root, file);
        if (pid == 0) {
            report.faults.push_back("the writer did not start or save");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Counted before the check, so the first kill is "kill 1" in the fault texts.
        ++report.kills;
        check(file, report);
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

} // namespace ConfigurationWriter

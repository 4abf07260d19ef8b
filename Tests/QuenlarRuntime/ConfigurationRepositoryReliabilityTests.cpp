#include "FileFixture.h"

#include "ConfigurationWriter/KillLoop.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationRepositoryReliabilityTests {

namespace {

using QuenlarRuntimeTests::FileFixture;

// A writer process saving changing documents is killed at random moments: every time, the file
// is a whole valid document (the old one or the new one), and what a killed write left behind is
// a hidden temporary file that the next save removes, never something read as the configuration.
TEST(ConfigurationRepositoryReliability, AWriterKilledTwoHundredTimesNeverLeavesABrokenFile) {
    FileFixture files;
    const auto report = ConfigurationWriter::killWriterRepeatedly(files.root(), 200, 20261214);
    EXPECT_EQ(report.kills, 200);
    EXPECT_TRUE(report.faults.empty()) << report.faults.front();
    EXPECT_LE(report.mostLeftovers, 1) << "each save sweeps what the killed one left";

    Quenlar::ConfigurationRepository later(files.coordination(), files.root() / "config" / "tavrin.json");
    EXPECT_NO_THROW(later.read());
}

// Runs `operation` in a child process stopped at the entry of each of its system calls and kills
// it at the entry of the `call`th, so that exactly the calls before it took effect. False when the
// operation ended before making that many calls.
bool killedAtSystemCall(int call, const std::function<void()> &operation) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        try {
            operation();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int entered = 0, signal = 0;
    while (true) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        signal = 0;
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
            return false;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status); // the child's own signal, handed on
            continue;
        }
        __ptrace_syscall_info info{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && ++entered == call) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return true;
        }
    }
}

// What stands at a name: the old oversized file (told by its mark and size), the new document, or
// something else.
std::string whatIsAt(const std::filesystem::path &path, std::uintmax_t oldSize, const std::string &mark,
                     const std::string &newBytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return "nothing";
    const auto size = std::filesystem::file_size(path, error);
    std::string start(mark.size(), '\0');
    std::ifstream(path, std::ios::binary).read(start.data(), static_cast<std::streamsize>(start.size()));
    if (size == oldSize && start == mark)
        return "old";
    if (size == newBytes.size() && FileFixture::readFile(path) == newBytes)
        return "new";
    return "other";
}

// An import over a file too large to copy, killed before each of its system calls: the name always
// holds the old file or the new document, never nothing, and once it holds the new one the old is
// whole in the backups.
TEST(ConfigurationRepositoryReliability, AReplaceOverAHugeFileKilledAtEveryStepLeavesTheNameFilled) {
    const std::string mark = "old huge file";
    const auto oldSize = Quenlar::ConfigurationDocument::sizeCap + 1'000'000;
    const auto document = FileFixture::marked("new");
    const auto newBytes = document.encoded();
    int kills = 0;
    for (int call = 1;; ++call) {
        FileFixture files;
        const auto backup = files.root() / "backups" / "before-import-file.json";
        {
            std::ofstream out(files.file(), std::ios::binary);
            out << mark;
        }
        std::filesystem::resize_file(files.file(), oldSize);
        const bool killed = killedAtSystemCall(call, [&] {
            Quenlar::ConfigurationRepository repository(files.coordination(), files.file());
            repository.replace(document, backup);
        });
        SCOPED_TRACE(killed ? "killed before system call " + std::to_string(call) : "never killed");
        const auto atName = whatIsAt(files.file(), oldSize, mark, newBytes);
        const auto inBackups = whatIsAt(backup, oldSize, mark, newBytes);
        EXPECT_TRUE(atName == "old" || atName == "new") << atName;
        if (atName == "new")
            EXPECT_EQ(inBackups, "old");
        else
            EXPECT_TRUE(inBackups == "nothing" || inBackups == "old") << inBackups;
        if (!killed) {
            EXPECT_EQ(atName, "new");
            break;
        }
        ++kills;
        if (::testing::Test::HasFailure())
            break;
    }
    ::testing::Test::RecordProperty("kills", kills);
    EXPECT_GT(kills, 10) << "every step of the replace was reached";
}

} // namespace

} // namespace ConfigurationRepositoryReliabilityTests

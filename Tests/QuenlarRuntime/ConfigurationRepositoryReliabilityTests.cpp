#include "FileFixture.h"

#include "ConfigurationWriter/KillLoop.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// What becomes of the `call`th system call of an operation.
enum class AtTheCall {
    Kill, // the process is killed at its entry, so exactly the calls before it took effect
    Fail, // it is not made and answers EIO, and the operation goes on from there
};

// Runs `operation` in a child process stopped at the entry of each of its system calls and does
// `what` at the entry of the `call`th. False when the operation ended before making that many calls.
bool reachedSystemCall(int call, AtTheCall what, const std::function<void()> &operation) {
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
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || ++entered != call)
            continue;
        if (what == AtTheCall::Fail) {
#if defined(__x86_64__)
            // A call number of -1 makes the kernel skip the call; its answer is set at its exit.
            user_regs_struct registers{};
            ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
            registers.orig_rax = static_cast<unsigned long long>(-1);
            ::ptrace(PTRACE_SETREGS, child, nullptr, &registers);
            ::ptrace(PTRACE_SYSCALL, child, nullptr, 0);
            ::waitpid(child, &status, 0);
            ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
            registers.rax = static_cast<unsigned long long>(-EIO);
            ::ptrace(PTRACE_SETREGS, child, nullptr, &registers);
            ::ptrace(PTRACE_DETACH, child, nullptr, 0);
#endif
        } else {
            ::kill(child, SIGKILL);
        }
        ::waitpid(child, &status, 0);
        return true;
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

// An import over a file too large to copy, with `what` done to each of its system calls in turn:
// the name always holds the old file or the new document, never nothing, and once it holds the new
// one the old is whole in the backups. Answers how many calls were reached.
int replaceOverAHugeFileAtEveryCall(AtTheCall what) {
    const std::string mark = "old huge file";
    const auto oldSize = Quenlar::ConfigurationDocument::sizeCap + 1'000'000;
    const auto document = FileFixture::marked("new");
    const auto newBytes = document.encoded();
    int reached = 0;
    for (int call = 1;; ++call) {
        FileFixture files;
        const auto backup = files.root() / "backups" / "before-import-file.json";
        {
            std::ofstream out(files.file(), std::ios::binary);
            out << mark;
        }
        std::filesystem::resize_file(files.file(), oldSize);
        const bool atTheCall = reachedSystemCall(call, what, [&] {
            Quenlar::ConfigurationRepository repository(files.coordination(), files.file());
            repository.replace(document, backup);
        });
        SCOPED_TRACE(atTheCall ? "at system call " + std::to_string(call) : "no call touched");
        const auto atName = whatIsAt(files.file(), oldSize, mark, newBytes);
        const auto inBackups = whatIsAt(backup, oldSize, mark, newBytes);
        EXPECT_TRUE(atName == "old" || atName == "new") << atName;
        if (atName == "new")
            EXPECT_EQ(inBackups, "old");
        else
            EXPECT_TRUE(inBackups == "nothing" || inBackups == "old") << inBackups;
        if (!atTheCall) {
            EXPECT_EQ(atName, "new");
            break;
        }
        ++reached;
        if (::testing::Test::HasFailure())
            break;
    }
    return reached;
}

TEST(ConfigurationRepositoryReliability, AReplaceOverAHugeFileKilledAtEveryStepLeavesTheNameFilled) {
    const int kills = replaceOverAHugeFileAtEveryCall(AtTheCall::Kill);
    ::testing::Test::RecordProperty("kills", kills);
    EXPECT_GT(kills, 10) << "every step of the replace was reached";
}

// The same replace with each of its system calls failing in turn, the folder's sync after the new
// document took the name among them: a write that fails once the name holds the new document keeps
// the backup, then the old file's only name.
TEST(ConfigurationRepositoryReliability, AReplaceOverAHugeFileFailingAtEveryStepKeepsTheOldFileNamed) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "a call is made to fail through the registers of x86-64";
#endif
    const int failures = replaceOverAHugeFileAtEveryCall(AtTheCall::Fail);
    ::testing::Test::RecordProperty("failures", failures);
    EXPECT_GT(failures, 10) << "every step of the replace was reached";
}

} // namespace

} // namespace ConfigurationRepositoryReliabilityTests

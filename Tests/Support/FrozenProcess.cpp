#include "Support/FrozenProcess.h"

#include "Support/WaitFor.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace TestSupport {

namespace {

// True when every thread of `pid` is stopped: the state letter after the command's ")" in each
// thread's stat line is 'T'.
bool everyThreadStopped(pid_t pid) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T')
            return false;
    }
    return !error;
}

} // namespace

FrozenProcess::FrozenProcess(pid_t pid) : pid_(pid) {
    // 0 or a negative number would stop a whole process group, this test and its runner with it.
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0)
        throw std::runtime_error("cannot stop process " + std::to_string(pid_));
    if (!waitFor([&] { return everyThreadStopped(pid_); })) {
        ::kill(pid_, SIGCONT);
        throw std::runtime_error("process " + std::to_string(pid_) + " did not stop");
    }
}

FrozenProcess::~FrozenProcess() {
    ::kill(pid_, SIGCONT);
}

} // namespace TestSupport

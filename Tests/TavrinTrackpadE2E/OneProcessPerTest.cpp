// A process binds to the multitouch framework of the first session it meets: the bridge loads the
// framework once, from that session's root, and keeps it, and the framework relays that session's
// devices for the rest of the process. So each test of this suite needs a process of its own. CTest
// runs one test per process; run directly over several tests, the binary runs itself once per test
// and reports them together, instead of failing every test after the first session.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Set in a child: it runs the tests it is given in-process.
constexpr const char *childVariable = "TAVRIN_TEST_IN_OWN_PROCESS";

// Runs this binary with `arguments` as a child; answers its exit status (-1 when it did not end
// normally) and, when `output` is given, its standard output.
int runSelf(const std::vector<std::string> &arguments, std::string *output = nullptr) {
    int pipeEnds[2] = {-1, -1};
    if (output && ::pipe(pipeEnds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (output) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        std::vector<char *> argv;
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        ::setenv(childVariable, "1", 1);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    if (output) {
        ::close(pipeEnds[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            output->append(buffer, static_cast<std::size_t>(n));
        ::close(pipeEnds[0]);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The full names of the tests the arguments select, as the binary lists them.
std::vector<std::string> selectedTests(std::vector<std::string> arguments) {
    arguments.emplace_back("--gtest_list_tests");
    std::string listing;
    if (runSelf(arguments, &listing) != 0)
        return {};
    std::vector<std::string> names;
    std::string suite;
    for (std::size_t from = 0; from < listing.size();) {
        auto end = listing.find('\n', from);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(from, end - from);
        from = end + 1;
        line = line.substr(0, line.find("  #")); // a parameter's note
        if (line.empty())
            continue;
        if (line.front() != ' ')
            suite = line;
        else
            names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
    return names;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    // A listing (CTest's discovery among them) and a child run in this process.
    if (!std::getenv(childVariable) && !GTEST_FLAG_GET(list_tests)) {
        const auto tests = selectedTests(arguments);
        if (tests.size() > 1) {
            std::vector<std::string> failed;
            for (const auto &test : tests) {
                auto one = arguments;
                one.push_back("--gtest_filter=" + test); // the last filter given is the one taken
                if (runSelf(one) != 0)
                    failed.push_back(test);
            }
            std::cout << "[==========] " << tests.size() << " tests, each in a process of its own; "
                      << tests.size() - failed.size() << " passed, " << failed.size() << " failed\n";
            for (const auto &test : failed)
                std::cout << "[  FAILED  ] " << test << '\n';
            return failed.empty() ? 0 : 1;
        }
    }
    return RUN_ALL_TESTS();
}

// The desktop's own files of a session are read strictly: a value followed by anything (a NUL and
// garbage, which a lenient parser takes for the end of its input) is not that value.
#include "TestSession.h"

#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SessionFileReadingTests {

namespace {

using namespace std::string_literals;

const std::string afterTheValue[] = {"\0garbage"s, " garbage"s, "{}"s};

void writeBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a server started on `root` says, and whether it ended by itself (a server that took its
// configuration goes on serving, and is then stopped).
std::string startServer(const std::filesystem::path &root, bool &ended) {
    const auto said = root / "said.txt";
    const pid_t server = ::fork();
    if (server == 0) {
        const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execl(SIMDESK_SERVER_BINARY, SIMDESK_SERVER_BINARY, "--root", root.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ended = TestSupport::waitFor([&] { return ::waitpid(server, &status, WNOHANG) == server; });
    if (!ended) {
        ::kill(server, SIGTERM);
        ::waitpid(server, &status, 0);
    }
    std::ifstream in(said);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SessionFileReading, ASessionConfigurationWithBytesAfterItIsRefused) {
    for (const auto &after : afterTheValue) {
        SCOPED_TRACE(testing::PrintToString(after));
        const TestSupport::TemporaryFolder root;
        writeBytes(root / "session.json", R"({"logLevel": "debug"})" + after);
        bool ended = false;
        const auto said = startServer(root.path(), ended);
        EXPECT_TRUE(ended) << said;
        EXPECT_NE(said.find("session.json is not valid JSON"), std::string::npos) << said;
    }
}

// The registry with bytes after it is no registry: every login item reads as not registered.
TEST(SessionFileReading, ALoginItemsRegistryWithBytesAfterItIsNotRead) {
    TestSession s;
    std::filesystem::path home;
    for (const auto &variable : s.environment())
        if (variable.starts_with("HOME="))
            home = variable.substr(5);
    ASSERT_FALSE(home.empty());
    const auto registry =
        home / "Library" / "Application Support" / "com.apple.backgroundtaskmanagement" / "login-items.json";
    const std::string entry = R"({"com.example.tavrin": "enabled"})";
    writeBytes(registry, entry);
    EXPECT_EQ(s.run({"login-items", "list"}), nlohmann::json::parse(entry)) << "a registry alone is read";
    for (const auto &after : afterTheValue) {
        SCOPED_TRACE(testing::PrintToString(after));
        writeBytes(registry, entry + after);
        EXPECT_EQ(s.run({"login-items", "list"}), nlohmann::json::object());
    }
}

} // namespace

} // namespace SessionFileReadingTests

// The desktop's own files of a session are read strictly: a value followed by anything (a NUL and
// garbage, which a lenient parser takes for the end of its input) is not that value.
#include "TestSession.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SessionFileReadingTests {

namespace {

using namespace std::string_literals;

const std::string afterTheValue[] = {"\0garbage"s, " garbage"s, "{}"s};

void writeBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a server started on `root` says, and its exit status.
std::string startServer(const std::filesystem::path &root, int &status) {
    const std::string command = std::string(SIMDESK_SERVER_BINARY) + " --root '" + root.string() + "' 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 1024> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

TEST(SessionFileReading, ASessionConfigurationWithBytesAfterItIsRefused) {
    for (const auto &after : afterTheValue) {
        SCOPED_TRACE(testing::PrintToString(after));
        const TestSupport::TemporaryFolder root;
        writeBytes(root / "session.json", R"({"logLevel": "debug"})" + after);
        int status = 0;
        const auto said = startServer(root.path(), status);
        EXPECT_NE(status, 0) << said;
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

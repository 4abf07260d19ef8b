// One server owns a session root and its runtime folder: a second one is refused without touching
// the first, a new one starts from an empty runtime folder, and nothing is left outside the root.
#include "TestSession.h"

#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>

using Json = nlohmann::json;
using SimDesktop::ClientError;
using TestSupport::waitFor;

namespace {

std::string runServer(const std::filesystem::path &root, int &status) {
    std::string command = SIMDESK_SERVER_BINARY;
    command += " --root '" + root.string() + "' 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 1024> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// A folder for XDG_RUNTIME_DIR while it lives, so what a server leaves there can be seen.
class RuntimeBase {
public:
    RuntimeBase() {
        char name[] = "/tmp/simdesk-xdg-XXXXXX";
        path_ = ::mkdtemp(name);
        const char *old = std::getenv("XDG_RUNTIME_DIR");
        if (old)
            previous_ = old;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeBase() {
        if (previous_)
            ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(path_);
    }
    std::size_t entries() const {
        return std::distance(std::filesystem::directory_iterator(path_),
                             std::filesystem::directory_iterator());
    }

private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

} // namespace

TEST(SessionOwnership, ARefusedSecondServerLeavesTheRunningSessionAlone) {
    TestSession s;
    int status = 0;
    const std::string said = runServer(s.server().root(), status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("a desktop server already runs on"), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::exists(s.server().socketPath()));
    EXPECT_TRUE(std::filesystem::exists(s.server().controlSocketPath()));
    EXPECT_NO_THROW(s.run({"status"}));
    EXPECT_NO_THROW(s.client(SimDesktop::Role::Control)->control({"status"}));
}

TEST(SessionOwnership, AKilledSessionsWindowImagesDoNotComeBack) {
    TestSession s;
    const auto windows = std::filesystem::path(s.server().socketPath()).parent_path() / "windows";
    std::filesystem::create_directories(windows);
    std::ofstream(windows / "1.frame") << "old pixels";
    s.server().kill();
    s.server().restart();
    // The Finder stand-in of the new session may paint its own window 1; the old pixels must be gone.
    std::ifstream frame(windows / "1.frame");
    const std::string left((std::istreambuf_iterator<char>(frame)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left.find("old pixels"), std::string::npos);
    EXPECT_NO_THROW(s.client(SimDesktop::Role::Control)->control({"status"}));
}

TEST(SessionOwnership, SessionProgramsGetAPrivateRuntimeFolder) {
    TestSession s;
    ASSERT_TRUE(
        waitFor([&] { return !s.control().apps("com.apple.finder").empty(); }, std::chrono::seconds(5)));
    const auto programs = std::filesystem::path(s.server().socketPath()).parent_path() / "programs";
    struct stat st {};
    ASSERT_EQ(::stat(programs.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::ifstream log(s.server().root() / "private/var/log/apps/com.apple.finder.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("XDG_RUNTIME_DIR not set"), std::string::npos) << text;
}

TEST(SessionOwnership, ALongRootLeavesNoRuntimeFolderBehind) {
    RuntimeBase base;
    SimDesktop::ServerProcess::Options options;
    options.serverBinary = SIMDESK_SERVER_BINARY;
    options.rootPrefix = "simdesk-test-" + std::string(100, 'l');
    for (int run = 0; run < 2; ++run) {
        SimDesktop::ServerProcess server(options);
        EXPECT_EQ(base.entries(), 1u);
        server.stop();
        EXPECT_EQ(base.entries(), 0u) << "after run " << run;
    }
}

// Another root's session.json names a runtime folder a running server holds: a new server keeps
// its hands off it.
TEST(SessionOwnership, ARuntimeFolderRecordedByAnotherRootIsNotRemoved) {
    RuntimeBase base;
    SimDesktop::ServerProcess::Options options;
    options.serverBinary = SIMDESK_SERVER_BINARY;
    options.rootPrefix = "simdesk-test-" + std::string(100, 'l');
    SimDesktop::ServerProcess first(options);
    std::ifstream recorded(first.root() / "session.json");
    const std::string folder = Json::parse(recorded).at("runtimeDirectory").get<std::string>();
    options.config["runtimeDirectory"] = folder;
    SimDesktop::ServerProcess second(options);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "control"));
    SimDesktop::Client::Options control;
    control.socketPath = first.controlSocketPath();
    control.role = SimDesktop::Role::Control;
    control.autoStart = false;
    SimDesktop::Client client(control);
    EXPECT_NO_THROW(client.control({"status"}));
}

namespace {

struct PlantedLink {
    const char *name;
    bool asWindows;   // the link is `windows` itself, else an entry in it
    bool atNextStart; // the folder is left by a killed server and removed by the next one
};

void PrintTo(const PlantedLink &c, std::ostream *os) {
    *os << c.name;
}

class RuntimeFolderLinks : public testing::TestWithParam<PlantedLink> {};

} // namespace

// A link planted in a runtime folder outside the root leads its removal nowhere: the link goes,
// the files of its target stay.
TEST_P(RuntimeFolderLinks, LeadTheRemovalNowhere) {
    RuntimeBase base;
    TestSupport::TemporaryFolder target;
    TestSupport::writeFile(target / "1.frame", "their pixels");
    TestSupport::writeFile(target / "notes", "their notes");
    SimDesktop::ServerProcess::Options options;
    options.serverBinary = SIMDESK_SERVER_BINARY;
    options.rootPrefix = "simdesk-test-" + std::string(100, 'l');
    options.config["standIns"]["finder"]["enabled"] = false; // nobody writes window images meanwhile
    SimDesktop::ServerProcess server(options);
    std::ifstream recorded(server.root() / "session.json");
    const std::filesystem::path folder = Json::parse(recorded).at("runtimeDirectory").get<std::string>();
    const auto windows = folder / "windows";
    if (GetParam().atNextStart)
        server.kill();
    std::filesystem::remove_all(windows);
    if (GetParam().asWindows) {
        std::filesystem::create_directory_symlink(target.path(), windows);
    } else {
        std::filesystem::create_directory(windows);
        std::filesystem::create_directory_symlink(target.path(), windows / "1.frame");
        std::filesystem::create_symlink(target / "notes", windows / "2.frame");
    }
    if (GetParam().atNextStart) {
        server.restart();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
    }
    server.stop();
    EXPECT_EQ(TestSupport::readFile(target / "1.frame"), "their pixels");
    EXPECT_EQ(TestSupport::readFile(target / "notes"), "their notes");
    EXPECT_EQ(base.entries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SessionOwnership, RuntimeFolderLinks,
                         testing::Values(PlantedLink{"LinkInWindowsAtACleanStop", false, false},
                                         PlantedLink{"LinkAsWindowsAtACleanStop", true, false},
                                         PlantedLink{"LinkInWindowsAtTheNextStart", false, true},
                                         PlantedLink{"LinkAsWindowsAtTheNextStart", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

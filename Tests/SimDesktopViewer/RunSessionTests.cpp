// `make run` as a person uses it: the session comes up with the program's window in front and an
// Applications folder holding what a user's would, and the commands it prints work from any folder,
// the README's example among them.
#include "Support/SessionProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

class RunSession : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/simdesk-run-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        data_ = folder;
    }
    void TearDown() override {
        if (session_)
            session_->stop(5s); // the script ends its server on SIGTERM
        std::error_code ec;
        std::filesystem::remove_all(data_, ec);
    }
    // The environment of a shell in a fresh account: no display, a data folder of its own.
    std::vector<std::string> environment() const {
        return {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                "HOME=" + data_.string(), "XDG_DATA_HOME=" + data_.string()};
    }
    // Runs one printed command line in a shell started in "/", answering its first output line.
    std::string runFromRoot(const std::string &line) {
        TestSupport::SessionProcess shell("/bin/bash", {"-c", "cd / && " + line}, environment());
        const auto out = shell.readLine(10s);
        shell.wait(10s);
        EXPECT_TRUE(out.has_value()) << line << ": " << shell.standardError();
        return out.value_or("");
    }

    std::filesystem::path data_;
    std::unique_ptr<TestSupport::SessionProcess> session_;
};

TEST_F(RunSession, LandsOnTavrinInFrontAndPrintsCommandsThatWorkFromAnyFolder) {
    session_ = std::make_unique<TestSupport::SessionProcess>(
        "/bin/bash", std::vector<std::string>{SIMDESK_RUN_SESSION, SIMDESK_BUILD_DIR}, environment());
    std::vector<std::string> commands;
    std::string exportLine;
    for (;;) {
        const auto line = session_->readLine(30s);
        ASSERT_TRUE(line) << "no end of the session's notes: " << session_->standardError();
        if (line->starts_with("Press Ctrl-C"))
            break;
        if (line->starts_with("  export SIMDESK_SOCKET="))
            exportLine = line->substr(2);
        else if (line->find("simdesk ") != std::string::npos)
            commands.push_back(line->substr(2));
    }
    ASSERT_FALSE(exportLine.empty());
    ASSERT_GE(commands.size(), 4u);
    for (const auto &c : commands)
        EXPECT_TRUE(c.starts_with("/")) << "an absolute path to the tool: " << c;

    const auto tool = commands[0].substr(0, commands[0].find(' '));
    const auto run = [&](const std::string &arguments) {
        return runFromRoot(exportLine + " && " + tool + " " + arguments);
    };
    EXPECT_EQ(nlohmann::json::parse(run("front")).value("bundleId", ""), "com.orvane.tavrin");
    std::vector<std::string> installed;
    for (const auto &entry :
         std::filesystem::directory_iterator(data_ / "tavrin" / "desktop" / "Applications"))
        installed.push_back(entry.path().filename().string());
    EXPECT_EQ(installed, std::vector<std::string>{"Tavrin.app"}) << "no test fixture in a person's session";
    // The README's example, as printed.
    for (const char *step : {"log deliveries on", "key press 0"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), tool + " " + step), commands.end()) << step;
    run("log deliveries on");
    run("key press 0");
    const auto deliveries = nlohmann::json::parse(run("deliveries com.orvane.tavrin"));
    ASSERT_EQ(deliveries.size(), 2u) << deliveries.dump();
    EXPECT_EQ(deliveries[0]["code"], 0);
    EXPECT_EQ(deliveries[0]["type"], 10) << "the key down reached the program's window";
}

} // namespace

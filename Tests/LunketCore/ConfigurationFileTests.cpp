/*
 * Exercises reading and writing a configuration on a real disk: what a missing file yields, the
 * exact bytes written, and what stays on disk when either direction fails. Each test gets a fresh
 * folder from the fixture, places bytes there with a plain stream or lets the class write them,
 * then compares the raw bytes as well as the decoded value. Failures are observed through a helper
 * that turns a thrown error into its message, so an empty message means nothing was thrown.
 */
#include "LunketCore/ConfigurationError.h"
#include "LunketCore/ConfigurationFile.h"
#include "RuleFixtures.h"

#include "Base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace RuleFixtures;
using LunketCore::AppScope;
using LunketCore::Configuration;
using LunketCore::ConfigurationFile;
namespace fs = std::filesystem;

namespace {

class ConfigurationFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes running at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("tavrin-keyboard-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// The rule is bound to the Safari id listed in `apps`, so the sample is valid only while that
// entry stays.
Configuration sample() {
    Configuration configuration;
    configuration.apps = {{"com.apple.Safari", "Safari", "/Applications/Safari.app"}};
    configuration.rules = {
        rule("删词", {13, control, "W"}, {51, option, "⌫"}, std::string("com.apple.Safari"))};
    return configuration;
}

// The temporary stream closes at the end of the statement, so the bytes can be read back on the
// next line. The parent folder must already exist.
void put(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An exception that is not a `Base::Error` passes through and fails the test.
std::string descriptionOf(const std::function<void()> &operation) {
    try {
        operation();
    } catch (const Base::Error &error) {
        return error.description();
    }
    return "";
}

} // namespace

TEST_F(ConfigurationFileTest, MissingFileReadsAsTheDefaultAndCreatesNothing) {
    const ConfigurationFile file(folder_ / "missing" / "keyboard.json");
    EXPECT_EQ(file.read(), Configuration());
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(ConfigurationFileTest, WriteCreatesFoldersEscapesSlashesAndReadsBack) {
    const ConfigurationFile file(folder_ / "a" / "b" / "keyboard.json");
    const auto written = sample();
    file.write(written);
    const auto bytes = Base::Files::readAll(file.url);
    // In the raw string the backslashes are literal: each slash of the path is stored as `\/`.
    EXPECT_NE(bytes.find(R"("path": "\/Applications\/Safari.app")"), std::string::npos);
    EXPECT_EQ(bytes.find("terminalPresetsVersion"), std::string::npos);
    EXPECT_EQ(file.read(), written);
}

TEST_F(ConfigurationFileTest, WritesTheDeterministicLayout) {
    Configuration configuration;
    configuration.apps = {{"com.example.a", "A", "/Applications/A.app"}};
    configuration.terminalPresetsVersion = 3;
    const ConfigurationFile file(folder_ / "keyboard.json");
    file.write(configuration);
    // The whole text is compared, so key order, the two-space indent and the lack of a final
    // newline are all fixed.
    EXPECT_EQ(Base::Files::readAll(file.url), R"({
  "apps": [
    {
      "id": "com.example.a",
      "name": "A",
      "path": "\/Applications\/A.app"
    }
  ],
  "enabled": true,
  "rules": [],
  "terminalPresetsVersion": 3,
  "version": 1
})");
}

TEST_F(ConfigurationFileTest, InvalidConfigurationLeavesTheDiskUntouched) {
    const ConfigurationFile file(folder_ / "keyboard.json");
    put(file.url, "old bytes");
    auto invalid = sample();
    // The Safari rule now refers to an app that is not listed.
    invalid.apps.clear();
    EXPECT_EQ(descriptionOf([&] { file.write(invalid); }), "规则引用了不存在的应用。");
    EXPECT_EQ(Base::Files::readAll(file.url), "old bytes");

    // Validation has to come before the folders are made, or `new` would be left behind.
    const ConfigurationFile elsewhere(folder_ / "new" / "keyboard.json");
    EXPECT_THROW(elsewhere.write(invalid), LunketCore::ConfigurationError);
    EXPECT_FALSE(fs::exists(folder_ / "new"));
}

TEST_F(ConfigurationFileTest, ReadFailuresAreThrownAndLeaveTheFileAsItWas) {
    struct Case {
        const char *bytes;
        const char *expected; // the exact message, or "" for any decoding message
    };
    // An unsupported version, a wrong type, truncated JSON and an empty file. Unlike a missing
    // file, an empty one is an error, not the default.
    const Case cases[] = {
        {R"({"version": 2, "enabled": true, "apps": [], "rules": []})", "不支持此版本的配置。"},
        {R"({"version": 1, "enabled": "true", "apps": [], "rules": []})", ""},
        {R"({"version": 1, "enabled": true, "apps": [], "rules": [)", ""},
        {"", ""},
    };
    const ConfigurationFile file(folder_ / "keyboard.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        put(file.url, c.bytes);
        const auto message = descriptionOf([&] { file.read(); });
        EXPECT_FALSE(message.empty());
        if (*c.expected) {
            EXPECT_EQ(message, c.expected);
        }
        EXPECT_EQ(Base::Files::readAll(file.url), c.bytes);
    }
}

TEST_F(ConfigurationFileTest, AbsentPresetsVersionStaysAbsentThroughARoundTrip) {
    const ConfigurationFile file(folder_ / "keyboard.json");
    // `enabled` is false here because the default is true, so the value must have come from the
    // file.
    put(file.url, R"({"version": 1, "enabled": false, "apps": [], "rules": []})");
    const auto read = file.read();
    EXPECT_EQ(read.terminalPresetsVersion, std::nullopt);
    EXPECT_FALSE(read.enabled);
    file.write(read);
    EXPECT_EQ(Base::Files::readAll(file.url).find("terminalPresetsVersion"), std::string::npos);
}

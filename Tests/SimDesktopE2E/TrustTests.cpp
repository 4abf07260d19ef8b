#include "ProbeSession.h"

#include "SimDesktop/Client/ClientError.h"

#include <gtest/gtest.h>

#include <fstream>

using nlohmann::json;

namespace {

// Trust that names the exact code: the session trusts nobody by default and checks digests.
class CodeIdentity : public ProbeSession {
protected:
    json sessionConfiguration() const override {
        return {{"trust", {{"default", false}, {"entries", json::array()}, {"codeIdentity", true}}},
                {"tapTimeout", 0.2}};
    }

    // The program as the user installed it: a copy of the probe we can rebuild in place.
    std::filesystem::path install() {
        const auto path = root() / "Applications" / "probe";
        std::filesystem::copy_file(SIMDESK_PROBE, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // A rebuild: another binary written beside it and renamed over it, as a linker does.
    static void rebuild(const std::filesystem::path &path) {
        const auto next = path.string() + ".new";
        std::filesystem::copy_file(path, next);
        std::ofstream(next, std::ios::app) << "rebuilt";
        std::filesystem::permissions(next, std::filesystem::perms::owner_all);
        std::filesystem::rename(next, path);
    }
};

TEST_F(CodeIdentity, AGrantHoldsTheDigestAndARebuiltBinaryLosesTrust) {
    const auto program = install();
    auto first = startProbe("com.example.tavrin", {}, program);
    EXPECT_FALSE(first.ask("trusted")["trusted"].get<bool>());

    const auto table = control({"trust", "grant", std::to_string(first.pid)});
    ASSERT_EQ(table["entries"].size(), 1u);
    EXPECT_EQ(table["entries"][0]["path"], program.string());
    EXPECT_EQ(table["entries"][0]["sha256"].get<std::string>().size(), 64u);
    EXPECT_TRUE(first.ask("trusted")["trusted"].get<bool>());

    rebuild(program);
    auto second = startProbe("com.example.tavrin", {}, program);
    EXPECT_FALSE(second.ask("trusted")["trusted"].get<bool>()) << "same path and identifier, other code";
    EXPECT_TRUE(first.ask("trusted")["trusted"].get<bool>())
        << "the running process is still the granted code";
    EXPECT_TRUE(second.ask("tap hid head 400 record")["tap"].is_null());

    // Granting the current build again replaces the old entry instead of adding a second one.
    EXPECT_EQ(control({"trust", "grant", std::to_string(second.pid)})["entries"].size(), 1u);
    EXPECT_TRUE(second.ask("trusted")["trusted"].get<bool>());
    EXPECT_FALSE(first.ask("trusted")["trusted"].get<bool>());
}

TEST_F(CodeIdentity, TheOptionSwitchesAtRunTimeAndBadSettingsAreRefused) {
    const auto program = install();
    control({"trust", "grant", program.string()});
    rebuild(program);
    auto probe = startProbe("com.example.tavrin", {}, program);
    EXPECT_FALSE(probe.ask("trusted")["trusted"].get<bool>());
    EXPECT_THROW(control({"trust", "grant", "com.example.nowhere"}), SimDesktop::ClientError)
        << "no executable to take the digest of";
    control({"config", "set", "trust.codeIdentity", "false"});
    EXPECT_TRUE(probe.ask("trusted")["trusted"].get<bool>()) << "without the option the path alone decides";

    EXPECT_THROW(control({"config", "set", "trust.codeIdentity", "\"yes\""}), SimDesktop::ClientError);
    EXPECT_THROW(control({"config", "set", "trust.entries", "[{\"path\": 7}]"}), SimDesktop::ClientError);
    EXPECT_FALSE(control({"config", "get", "trust"})["codeIdentity"].get<bool>());
}

} // namespace

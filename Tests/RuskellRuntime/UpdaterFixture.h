/*
 * Puts an updater among surroundings that the test controls: a fake desktop, fake defaults, a
 * schedule moved by hand and a local server. A test places an answer on the server, starts a check
 * through check() or advance(), then reads the updater's state, the alerts or the server's request
 * counts. The members depend on one another, so their declaration order counts: updater_ is built
 * last, from the others, and destroyed first.
 */
#pragma once

#include "ManualSchedule.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/Fakes/FakePreferences.h"
#include "Ruskell/Runtime/NativeUpdater.h"
#include "Ruskell/UpdaterLanguage.h"
#include "Support/ReleaseServerStandIn.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Ruskell {

// The controller of this build's configuration over the fake desktop, reaching the release
// server's stand-in through the desktop's proxy and trust; the running bundle is build 40.
class UpdaterFixture : public testing::Test {
public:
    static inline const std::string site = "tavrin.orvane.com";
    static inline const std::string downloads = "downloads.orvane.com";
    static inline const std::string stranger = "elsewhere.example";
    static inline const std::string manifestPath = "/downloads/latest.json";

    // Runs once, before the suite's first test, so a test that changes this setting leaves it
    // changed for the tests after it.
    static void SetUpTestSuite() { UpdaterLanguage::setMainBundle(true, {"zh-Hans"}); }

    // The body runs when all members exist, updater_ included, so the proxy, the trusted root and
    // the main bundle reach the desktop only after the updater was built.
    UpdaterFixture() {
        desktop_.networkSettings()->proxy = Platform::NetworkSettings::Proxy{"127.0.0.1", server_.port()};
        desktop_.networkSettings()->roots = {server_.rootCertificate()};
        desktop_.bundles().add("/Applications/Tavrin.app",
                               {{"CFBundleIdentifier", configuration().bundleIdentifier},
                                {"CFBundleVersion", std::string("40")},
                                {"CFBundleExecutable", std::string("Tavrin")}});
        desktop_.bundles().setMain("/Applications/Tavrin.app");
    }

    static NativeUpdateConfiguration configuration() { return NativeUpdateConfiguration::standard(); }

    // The default build, 41, is one above the running bundle's 40, and the digest has 64 hex
    // digits, the length of a SHA-256.
    static nlohmann::json manifest(std::int64_t build = 41) {
        return {{"schemaVersion", 1},
                {"product", "tavrin"},
                {"version", "2.0"},
                {"build", build},
                {"downloadURL", "https://" + downloads + "/Tavrin-2.0.zip"},
                {"sha256", std::string(64, 'a')},
                {"releaseNotes", "# 新功能\n\n- 更快 <script>alert(1)</script>"}};
    }
    // Adds or replaces one top-level field; a null value leaves the key in place, holding null.
    static nlohmann::json with(const char *key, nlohmann::json value) {
        auto json = manifest();
        json[key] = std::move(value);
        return json;
    }
    void serveManifest(const nlohmann::json &json) const { server_.put(site, manifestPath, json.dump()); }
    void serveBytes(const std::string &bytes) const { server_.put(site, manifestPath, bytes); }
    // The manifest address answers with a redirect to `location`, where a manifest would be.
    void redirectManifest(const std::string &location) const {
        // Both possible targets hold a good manifest, so requested() can tell whether the redirect
        // was followed.
        server_.redirect(site, manifestPath, location);
        server_.put(downloads, "/other.json", manifest().dump());
        server_.put(stranger, "/other.json", manifest().dump());
    }

    // A check to its end.
    void check(bool manual) {
        // A failed ASSERT_TRUE returns from this helper only; the calling test carries on after
        // the 20 seconds.
        updater_.checkForUpdates(manual);
        ASSERT_TRUE(
            TestSupport::waitFor([&] { return updater_.state().kind != NativeUpdateState::Kind::checking; },
                                 std::chrono::seconds(20)));
    }
    std::vector<std::string> alertMessages() {
        std::vector<std::string> messages;
        for (const auto &alert : desktop_.alerts().requests())
            messages.push_back(alert.message);
        return messages;
    }
    int manifestRequests() const { return server_.gets(site, manifestPath); }
    // Moves the schedule's clock and waits for a check it started.
    void advance(std::chrono::milliseconds by) {
        // If no check starts, the wait ends at once. now_ is a separate clock and does not move
        // here.
        schedule_->advance(by);
        ASSERT_TRUE(
            TestSupport::waitFor([&] { return updater_.state().kind != NativeUpdateState::Kind::checking; },
                                 std::chrono::seconds(20)));
    }
    bool requested(const std::string &host, const std::string &path) const {
        return server_.gets(host, path) > 0;
    }

    TestSupport::ReleaseServerStandIn server_{{site, downloads, stranger}};
    PlatformFakes::FakeDesktop desktop_;
    PlatformFakes::FakeUserDefaults defaults_;
    double now_ = 1'800'000'000;
    std::shared_ptr<ManualSchedule> schedule_ = std::make_shared<ManualSchedule>();
    // The lambda reads now_ at each call, so a test can change the time after construction.
    NativeUpdater updater_{configuration(), desktop_, defaults_, schedule_, [this] { return now_; }};
};

} // namespace Ruskell

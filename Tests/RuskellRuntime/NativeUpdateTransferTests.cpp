/*
 * Runs the transfer against a local release server that is reached as a proxy and answers for
 * several host names. The tests cover manifests fetched into memory, archives streamed to a file,
 * and the refusals around both: address, redirect, certificate, status and size. The fixture
 * points fake network settings at the server, and the server's count of GET requests shows whether
 * a refused address was contacted.
 */
#include "Ruskell/Runtime/NativeUpdateTransfer.h"

#include "Platform/Fakes/FakeNetworkSettings.h"
#include "Platform/SimDesktop/SessionNetworkSettings.h"
#include "Support/FinishTask.h"
#include "Support/ReleaseServerStandIn.h"
#include "Support/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace Ruskell {
namespace {

using testing::HasSubstr;
using TestSupport::failureOf;
using TestSupport::finish;

const std::string site = "tavrin.orvane.com";
const std::string downloads = "downloads.orvane.com";
const std::string stranger = "elsewhere.example"; // routed by the server, not allowed by us

class Transfer : public testing::Test {
protected:
    Transfer() {
        // By now `transfer_` has already been built with a pointer to these settings, so it has to
        // read them when it fetches, not when it is constructed.
        settings_.proxy = Platform::NetworkSettings::Proxy{"127.0.0.1", server_.port()};
        settings_.roots = {server_.rootCertificate()};
    }

    std::string fetch(const std::string &url) { return finish(transfer_.fetchManifest(url)); }
    std::string fetchFailure(const std::string &url) {
        // The inner coroutine drops the fetched text, leaving a task without a result. Its closure
        // lives only until the end of this full expression, so the task must be finished within it
        // and not stored for later.
        return failureOf([&]() -> QCoro::Task<void> { co_await transfer_.fetchManifest(url); }());
    }
    bool requested(const std::string &host, const std::string &path) const {
        return server_.gets(host, path) > 0;
    }

    TestSupport::ReleaseServerStandIn server_{{site, downloads, stranger}};
    PlatformFakes::FakeNetworkSettings settings_;
    // Small limits in bytes keep the tests quick: 64 for a manifest, so 65 is refused, and 4096
    // for an archive, so 4000 passes and 5000 does not. The messages name 1 MB and 1 GB whatever
    // limits are set here.
    NativeUpdateTransfer transfer_{&settings_, {site, downloads}, {64, 4096}};
    TestSupport::TemporaryFolder folder_;
};

TEST_F(Transfer, FetchesThroughTheSystemProxyWithTheSystemRoots) {
    server_.put(site, "/downloads/latest.json", "{\"a\": 1}");
    EXPECT_EQ(fetch("https://" + site + "/downloads/latest.json"), "{\"a\": 1}");
    EXPECT_TRUE(requested(site, "/downloads/latest.json"));
}

// The session keeps the proxy and the roots where the system does; the program finds them there.
TEST_F(Transfer, TheSessionsProxyAndRootsReachTheServer) {
    server_.installInto(folder_.path());
    Platform::Simulated::SessionNetworkSettings session(folder_.path());
    // `downloads` is left out of the allowed set here, and the limits stay at their defaults.
    NativeUpdateTransfer transfer(&session, {site});
    server_.put(site, "/downloads/latest.json", "{}");
    EXPECT_EQ(finish(transfer.fetchManifest("https://" + site + "/downloads/latest.json")), "{}");
}

TEST_F(Transfer, FollowsARedirectToAnAllowedHttpsHost) {
    server_.redirect(site, "/downloads/latest.json", "https://" + downloads + "/m.json");
    server_.put(downloads, "/m.json", "moved");
    EXPECT_EQ(fetch("https://" + site + "/downloads/latest.json"), "moved");
}

struct RefusalCase {
    const char *name;
    std::function<void(TestSupport::ReleaseServerStandIn &)> serve;
    const char *url;
    const char *failure;

    friend void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }
};

const RefusalCase refusalCases[] = {
    {"PlainHttpAddress", [](auto &) {}, "http://tavrin.orvane.com/downloads/latest.json",
     "更新地址不在允许的 HTTPS 主机之列"},
    {"HostOutsideTheSet", [](auto &) {}, "https://elsewhere.example/latest.json",
     "更新地址不在允许的 HTTPS 主机之列"},
    {"RedirectToHttp", [](auto &s) { s.redirect(site, "/l.json", "http://" + downloads + "/m.json"); },
     "https://tavrin.orvane.com/l.json", "更新服务器转向了不允许的地址：http://downloads.orvane.com/m.json"},
    {"RedirectToAnotherHost", [](auto &s) { s.redirect(site, "/l.json", "https://" + stranger + "/m.json"); },
     "https://tavrin.orvane.com/l.json", "更新服务器转向了不允许的地址：https://elsewhere.example/m.json"},
    {"OversizedBody", [](auto &s) { s.put(site, "/l.json", std::string(65, 'x')); },
     "https://tavrin.orvane.com/l.json", "更新清单过大（超过 1 MB）"},
    {"MissingFile", [](auto &) {}, "https://tavrin.orvane.com/none.json", "HTTP 404"},
};

class TransferRefusals : public Transfer, public testing::WithParamInterface<RefusalCase> {};

TEST_P(TransferRefusals, EndWithTheReasonAndFetchNothingElse) {
    GetParam().serve(server_);
    // Both redirect targets really have a file, so a redirect followed by mistake would succeed
    // and be counted, and could not hide behind a 404.
    server_.put(downloads, "/m.json", "never");
    server_.put(stranger, "/m.json", "never");
    EXPECT_THAT(fetchFailure(GetParam().url), HasSubstr(GetParam().failure));
    EXPECT_FALSE(requested(downloads, "/m.json"));
    EXPECT_FALSE(requested(stranger, "/m.json"));
}

INSTANTIATE_TEST_SUITE_P(Manifest, TransferRefusals, testing::ValuesIn(refusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Transfer, AServerTheSystemDoesNotTrustIsRefused) {
    server_.put(site, "/downloads/latest.json", "{}");
    // The server still has the file, but its certificate no longer leads to a known root. The
    // connection fails before any GET is sent, which the last check confirms.
    settings_.roots.clear();
    EXPECT_FALSE(fetchFailure("https://" + site + "/downloads/latest.json").empty());
    EXPECT_FALSE(requested(site, "/downloads/latest.json"));
}

TEST_F(Transfer, DownloadStreamsToTheFileWithProgress) {
    const std::string archive(4000, 'z');
    server_.put(downloads, "/Tavrin.zip", archive);
    std::vector<std::int64_t> received;
    finish(transfer_.download("https://" + downloads + "/Tavrin.zip", folder_ / "update.zip",
                              [&](std::int64_t bytes, std::int64_t) { received.push_back(bytes); }));
    EXPECT_EQ(TestSupport::readFile(folder_ / "update.zip"), archive);
    ASSERT_FALSE(received.empty());
    // The counts are running totals, so the last one equals the whole size.
    EXPECT_EQ(received.back(), 4000);
}

// The peak resident memory of this process, in bytes; `resetPeak` makes it the resident size now.
std::int64_t peakResident() {
    // The kernel gives the value in kB, so "VmHWM: 2048 kB" becomes 2097152: the label's six
    // characters are cut off, and `stoll` skips the spaces and stops at the unit. The answer is -1
    // if the line is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}
void resetPeak() {
    // The temporary stream is flushed and closed at the end of the statement, so the reset has
    // taken place when the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Qt's network thread reads on while the main thread is busy; what it holds for us must stay
// bounded, or a stalled main thread would gather the whole archive in memory.
TEST_F(Transfer, AStalledMainThreadDoesNotGatherTheArchiveInMemory) {
    constexpr std::int64_t archiveBytes = 64 * 1024 * 1024;
    server_.put(downloads, "/Tavrin.zip", std::string(archiveBytes, 'z'));
    // The fixture's own transfer would refuse this archive at 4096 bytes, so one with the default
    // limits is used.
    NativeUpdateTransfer transfer(&settings_, {downloads});
    // Reset only after the archive was built and handed to the server; otherwise the peak from
    // building those 64 MiB could mask what the download adds.
    resetPeak();
    const auto before = peakResident();
    bool stalled = false;
    finish(transfer.download("https://" + downloads + "/Tavrin.zip", folder_ / "update.zip",
                             [&](std::int64_t, std::int64_t) {
                                 // `exchange` returns the old value, so only the first progress
                                 // call sleeps and the rest of the download runs at full speed.
                                 if (!std::exchange(stalled, true))
                                     std::this_thread::sleep_for(std::chrono::seconds(2));
                             }));
    EXPECT_EQ(std::filesystem::file_size(folder_ / "update.zip"), std::uintmax_t(archiveBytes));
    // Growth has to stay under 32 MiB, half the archive, which holding all of it would exceed.
    EXPECT_LT(peakResident() - before, archiveBytes / 2);
}

TEST_F(Transfer, AnOversizedArchiveLeavesNoFile) {
    // 5000 bytes exceed the fixture's limit of 4096. Passing no progress callback is allowed, and
    // a refused download must not leave a partial file at the destination.
    server_.put(downloads, "/Tavrin.zip", std::string(5000, 'z'));
    const auto failure = failureOf(
        transfer_.download("https://" + downloads + "/Tavrin.zip", folder_ / "update.zip", nullptr));
    EXPECT_EQ(failure, "更新包过大（超过 1 GB）");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "update.zip"));
}

} // namespace
} // namespace Ruskell

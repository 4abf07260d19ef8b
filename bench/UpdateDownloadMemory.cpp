// The program's peak resident memory while it downloads a 100 MB update, above its idle resident
// memory in the same run: the real Tavrin.app in a private session, the release server's stand-in
// offering the archive, the user asking for a check in the main menu and choosing "download". The
// high-water mark is reset once the program idles, so its start-up peak does not count. The
// manifest's digest is not the archive's: the flow ends right after the download, at the digest
// check (which reads the file in 1 MiB chunks), with the failure alert "下载更新失败：更新包已损坏，
// 请重新下载。". The attempt removes its staging folder as it ends, so the bytes the program wrote
// meanwhile (its "wchar") tell that the whole archive came down. Counters in MB; the goal is
// "above_idle_MB" ≤ 64.

#include "Support/PrivateSession.h"
#include "Support/ReleaseServerStandIn.h"
#include "Support/SessionProcess.h"
#include "Support/UpdateMenu.h"
#include "Support/WaitFor.h"

#include "CoreApplication.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr std::size_t archiveBytes = 100u * 1024 * 1024;
constexpr double goalMegabytes = 64;
const std::string site = "tavrin.orvane.com";
const std::string downloads = "downloads.orvane.com";
// What the updater says when the archive is not the one the manifest names.
const std::string digestRefusal = "下载更新失败：更新包已损坏，请重新下载。";

// 100 MB of noise, so no layer on the way can shrink it.
std::string noise() {
    std::string bytes(archiveBytes, '\0');
    std::mt19937_64 random(41);
    for (std::size_t at = 0; at < bytes.size(); at += sizeof(std::uint64_t)) {
        const auto word = random();
        std::memcpy(bytes.data() + at, &word, sizeof word);
    }
    return bytes;
}

void serve(const TestSupport::ReleaseServerStandIn &server, const fs::path &sessionRoot) {
    server.installInto(sessionRoot);
    server.put(downloads, "/Tavrin-2.0.zip", noise());
    server.put(site, "/downloads/latest.json",
               Json{{"schemaVersion", 1},
                    {"product", "tavrin"},
                    {"version", "2.0"},
                    {"build", 41},
                    {"downloadURL", "https://" + downloads + "/Tavrin-2.0.zip"},
                    {"sha256", std::string(64, '0')},
                    {"releaseNotes", "A large update."}}
                   .dump());
}

// A "VmRSS" or "VmHWM" line of the process's status, in MB.
double megabytes(pid_t pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stod(line.substr(field.size() + 1)) / 1024;
    throw std::runtime_error("no " + field + " for process " + std::to_string(pid));
}

// The bytes the process has written so far, to files and sockets alike.
std::uint64_t bytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.starts_with("wchar:"))
            return std::stoull(line.substr(6));
    throw std::runtime_error("no wchar for process " + std::to_string(pid));
}

// The high-water mark becomes the resident size now.
void resetPeak(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

void PeakWhileDownloading(benchmark::State &state) {
    ensureApplication();
    for (auto _ : state) {
        TestSupport::PrivateSession session;
        TestSupport::ReleaseServerStandIn server({site, downloads});
        serve(server, session.root());
        session.run({"panel", "answer", "alert", "0"}); // download
        TestSupport::SessionProcess program(session.root() / "Applications/Tavrin.app/Contents/MacOS/Tavrin",
                                            {}, session.environment());
        if (!TestSupport::waitForTheMainMenu(session)) {
            state.SkipWithError("the program did not show its menu");
            return;
        }
        std::this_thread::sleep_for(3s); // what the start-up left to do
        const double idle = megabytes(program.pid(), "VmRSS");
        resetPeak(program.pid());
        const auto writtenBefore = bytesWritten(program.pid());
        if (!TestSupport::checkForUpdatesFromTheMainMenu(session, program.pid())) {
            state.SkipWithError("the main menu did not open");
            return;
        }
        const auto refused = [](const Json &log) {
            return log.size() >= 2 && log[1]["options"]["message"] == digestRefusal;
        };
        const bool ended = TestSupport::waitFor(
            [&] {
                return session.run({"panel", "log"}).size() >= 2;
            },
            120s);
        const double peak = megabytes(program.pid(), "VmHWM");
        const auto written = bytesWritten(program.pid()) - writtenBefore;
        const auto log = session.run({"panel", "log"});
        if (!ended || !refused(log) || written < archiveBytes) {
            state.SkipWithError(("the download did not end at the digest check (" + std::to_string(written) +
                                 " bytes written): " + log.dump())
                                    .c_str());
            return;
        }
        state.counters["idle_MB"] = idle;
        state.counters["peak_MB"] = peak;
        state.counters["above_idle_MB"] = peak - idle;
        state.counters["goal_MB"] = goalMegabytes;
    }
}
BENCHMARK(PeakWhileDownloading)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

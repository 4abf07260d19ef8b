// Verifying and staging a 100 MB update (digest, extraction, signature, assessment) through the
// installer, against the same work done by the bare tools in the same run (`sha256sum`, the
// `ditto`, `codesign` and `spctl` stand-ins): the counter "ratio" is the installer's time over the
// tools' time (goal ≤ 1.3).

#include "Platform/ProcessTools.h"
#include "Platform/SimDesktop/SessionBundles.h"
#include "Ruskell/Runtime/NativeUpdateInstaller.h"
#include "SimDesktop/UpdateTools/TestKeys.h"

#include "CoreApplication.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
namespace TestKeys = SimDesktop::UpdateTools::TestKeys;
using Ruskell::NativeUpdateConfiguration;
using Ruskell::NativeUpdateInstaller;

// 104,857,600 bytes is a multiple of eight, so the noise buffer holds exactly 13,107,200 words and
// the later write covers all of it without reading past its end.
constexpr std::size_t archiveBytes = 100u * 1024 * 1024;

// Blocks until the tool ends. SIMDESK_ROOT is added to the inherited environment, so the tool
// keeps PATH and the rest. A non-zero exit throws, so a failed tool cannot pass for a fast one.
void run(const QString &tool, const QStringList &arguments, const fs::path &root) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SIMDESK_ROOT", QString::fromStdString(root.string()));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, arguments);
    // The -1 lifts the default limit of 30 seconds. The wait also returns false when the tool
    // cannot be started.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error(tool.toStdString() + " failed");
}

// A root holding the tools and the anchors, and version 2.0 of a bundle whose executable is 100 MB
// of noise (so the archive does not shrink), signed by the configured team and archived.
struct Update {
    // Must stay the first member: root and archive are initialised from its path. Its destructor
    // deletes the directory with everything built in it.
    QTemporaryDir work;
    fs::path root = fs::path(work.path().toStdString()) / "root";
    fs::path archive = fs::path(work.path().toStdString()) / "Tavrin-2.0.zip";
    NativeUpdateConfiguration configuration = NativeUpdateConfiguration::standard();

    // The order matters: the bundle is complete before it is signed, signed before it is
    // notarized, and archived last, so the archive holds what those steps leave.
    Update() {
        const fs::path vendor = fs::path(work.path().toStdString()) / "vendor";
        TestKeys::createAuthority(vendor);
        TestKeys::createDeveloper(vendor, {configuration.teamIdentifier});
        TestKeys::installAnchors(vendor, root);
        fs::create_directories(root / "usr/bin");
        fs::create_directories(root / "usr/sbin");
        // The links place under the root the same binaries that toolsSeconds starts directly.
        fs::create_symlink(SIMDESK_DITTO, root / "usr/bin/ditto");
        fs::create_symlink(SIMDESK_CODESIGN, root / "usr/bin/codesign");
        fs::create_symlink(SIMDESK_SPCTL, root / "usr/sbin/spctl");
        const fs::path bundle = fs::path(work.path().toStdString()) / "build/Tavrin.app";
        fs::create_directories(bundle / "Contents/MacOS");
        std::ofstream(bundle / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>"
            << configuration.bundleIdentifier
            << "</string><key>CFBundleShortVersionString</key><string>2.0</string>"
               "<key>CFBundleVersion</key><string>41</string>"
               "<key>CFBundleExecutable</key><string>Tavrin</string></dict></plist>\n";
        std::vector<std::uint64_t> noise(archiveBytes / sizeof(std::uint64_t));
        // The fixed seed gives the same bytes on every run, so results stay comparable.
        std::mt19937_64 random(41);
        for (auto &word : noise)
            word = random();
        // The temporary stream closes at the end of the statement, so the whole file is written
        // before it is signed.
        std::ofstream(bundle / "Contents/MacOS/Tavrin", std::ios::binary)
            .write(reinterpret_cast<const char *>(noise.data()), std::streamsize(archiveBytes));
        // The add option keeps the read and write bits; the default would replace them.
        fs::permissions(bundle / "Contents/MacOS/Tavrin", fs::perms::owner_exec, fs::perm_options::add);
        run(SIMDESK_CODESIGN,
            {"--sign",
             QString::fromStdString(
                 (vendor / ("developer-" + configuration.teamIdentifier + ".pem")).string()),
             "--deep", QString::fromStdString(bundle.string())},
            root);
        TestKeys::notarize(vendor, bundle);
        // With --keepParent the archive's top entry is Tavrin.app itself, which is why
        // toolsSeconds finds it directly inside the staging folder.
        run(SIMDESK_DITTO,
            {"-c", "-k", "--keepParent", QString::fromStdString(bundle.string()),
             QString::fromStdString(archive.string())},
            root);
    }

    // A staging folder holding the archive as a download leaves it.
    fs::path stage() const {
        const auto staging =
            NativeUpdateInstaller::makeStagingFolder(root.parent_path() / "tmp", configuration);
        // A hard link costs no 100 MB copy, and removing the staging folder drops only this name,
        // so the archive survives for the next round. It needs both paths on one filesystem, hence
        // the folder beside the root.
        fs::create_hard_link(archive, staging / "update.zip");
        return staging;
    }
};

double installerSeconds(const Update &update) {
    Platform::SystemPaths paths(update.root);
    Platform::ProcessTools tools(paths, {{"SIMDESK_ROOT", update.root.string()}});
    Platform::Simulated::SessionBundles bundles(paths, fs::path());
    NativeUpdateInstaller installer(tools, bundles);
    const auto staging = update.stage();
    // Version 2.0 and build 41 repeat the Info.plist written by Update, and the digest is taken
    // from the real archive, before the timer starts.
    auto manifest = Ruskell::NativeUpdateManifest{1,
                                                  "tavrin",
                                                  "2.0",
                                                  41,
                                                  "https://downloads.orvane.com/u.zip",
                                                  NativeUpdateInstaller::sha256Of(update.archive),
                                                  std::nullopt,
                                                  std::nullopt};
    QElapsedTimer timer;
    timer.start();
    // Runs an event loop until the coroutine finishes, so the application object must already
    // exist.
    QCoro::waitFor(installer.prepare(staging, manifest, update.configuration));
    // Read before the cleanup, so deleting the staged files is not counted.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    fs::remove_all(staging);
    return seconds;
}

// Runs the four steps one after another in a fresh staging folder; the time includes starting each
// process.
double toolsSeconds(const Update &update) {
    const auto staging = update.stage();
    const auto staged = QString::fromStdString((staging / "Tavrin.app").string());
    QElapsedTimer timer;
    timer.start();
    run("sha256sum", {QString::fromStdString((staging / "update.zip").string())}, update.root);
    run(SIMDESK_DITTO,
        {"-x", "-k", QString::fromStdString((staging / "update.zip").string()),
         QString::fromStdString(staging.string())},
        update.root);
    // The requirement comes from the installer's own function, so it cannot drift from a copy kept
    // here.
    run(SIMDESK_CODESIGN,
        {"--verify", "--deep", "--strict", "-R",
         QString::fromStdString(NativeUpdateInstaller::requirement(update.configuration)), staged},
        update.root);
    run(SIMDESK_SPCTL, {"--assess", "--type", "execute", staged}, update.root);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    fs::remove_all(staging);
    return seconds;
}

void PrepareAgainstTheBareTools(benchmark::State &state) {
    ensureApplication();
    // Built once, before the loop, so making and signing the bundle stays out of the measured
    // time.
    static const Update update;
    double program = 0;
    double floor = 0;
    for (auto _ : state) {
        // Both sides run in every iteration, so a slow spell of the machine tends to affect both.
        program += installerSeconds(update);
        floor += toolsSeconds(update);
    }
    state.counters["installer_s"] = program / double(state.iterations());
    state.counters["tools_s"] = floor / double(state.iterations());
    // A ratio of sums, not a mean of ratios: 9.0 s against 7.5 s over three iterations gives 1.2.
    state.counters["ratio"] = program / floor;
}
// Real time is used because the tools work in child processes, whose processor time is not this
// process's. The reported time covers both sides and their staging, so read the counters for the
// comparison.
BENCHMARK(PrepareAgainstTheBareTools)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

// What the settings window's return on Command-, after Command-W, and each page switch, cost the
// main thread, where the keyboard tap answers: the program's own delegate, window and engines run
// in this process on a private session of the simulated desktop, through the same platform plugin
// as the program.
//
// Each case times one action from its call to the first paint of what it shows (the page, or the
// floor's label), and the longest single turn of the event loop within it (the call itself
// counts as one, as the key's dispatch would be): the tap's answer waits at most that long. The
// floor, measured in the same run, is a plain window of the same size shown again after a hide;
// "againstFloor" and "longestTurnAgainstFloor" are each case's time over the floor's, for the rounds
// after the first, and "firstMs" and "firstLongestTurnMs" the first round's (the first time the page
// is made in the process, as after a start).
//
// "PageSwitch/ToKeyboardWith20ScopesOnAShare" switches to 键盘 with twenty application scopes whose
// bundles sit on a share answering every lookup after 1.5 s (a FUSE mount), and gives
// "againstLocalScopes", its time over the same switch with twenty bundles in a local folder
// ("…With20LocalScopes", run just before), and "longestTurnAgainstLocalScopes": the page never
// waits for a bundle or its icon, so both stay near 1 (at most 1.2).
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Window/AppDelegate.h"
#include "Tavrin/Window/UnifiedView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace {

// Times every turn of the event loop that this bench runs: each event dispatched from its own
// `processEvents` is one turn.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        if (event->type() == QEvent::Paint && painted_ && *painted_ &&
            (receiver == *painted_ || (*painted_)->isAncestorOf(qobject_cast<QWidget *>(receiver))))
            seenPaint_ = true;
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        longest_ = std::max(longest_, timer.nsecsElapsed());
        return handled;
    }

    // Runs `action` as one turn, then the loop until `painted` (resolved after the action) has
    // been painted; answers the whole time and sets the longest turn.
    qint64 timeUntilPainted(const std::function<void()> &action, const std::function<QWidget *()> &painted,
                            qint64 &longestTurn) {
        QPointer<QWidget> target;
        painted_ = &target;
        seenPaint_ = false;
        QElapsedTimer whole;
        whole.start();
        action();
        longest_ = whole.nsecsElapsed();
        target = painted();
        while (!seenPaint_ && whole.elapsed() < 30'000)
            processEvents(QEventLoop::AllEvents);
        const qint64 elapsed = whole.nsecsElapsed();
        painted_ = nullptr;
        longestTurn = longest_;
        return elapsed;
    }

    // Lets what an action left behind (deferred deletions, the plugin's frame copies) run untimed.
    void settle() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 400)
            processEvents(QEventLoop::AllEvents, 20);
        sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    int depth_ = 0;
    qint64 longest_ = 0;
    QPointer<QWidget> *painted_ = nullptr;
    bool seenPaint_ = false;
};

// The program on a private session, made once for the whole run.
struct Program {
    SimDesktop::ServerProcess server{serverOptions()};
    TimedApplication *application = nullptr;
    std::unique_ptr<Tavrin::AppDelegate> delegate;

    ~Program() {
        // The termination path, then the session with everything it started.
        delegate->terminate();
        delegate.reset();
        // The platform's windows go with the application, before the session they live in.
        delete application;
        server.stop();
    }

    Program() {
        for (const auto &[name, value] : server.environment())
            ::setenv(name.c_str(), value.c_str(), 1);
        Platform::Simulated::DesktopClient::Options options;
        options.executable = server.root() / "Applications" / "Tavrin.app" / "Contents" / "MacOS" / "Tavrin";
        Platform::Simulated::DesktopClient::configure(options);
        auto &desktop = Platform::Simulated::usePlatform();
        static int argc = 1;
        static char name[] = "Tavrin";
        static char *argv[] = {name, nullptr};
        application = new TimedApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        delegate = std::make_unique<Tavrin::AppDelegate>(desktop, Tavrin::LaunchOptions({"Tavrin"}));
        delegate->applicationDidFinishLaunching();
        application->settle();
    }

    static SimDesktop::ServerProcess::Options serverOptions() {
        SimDesktop::ServerProcess::Options options;
        options.config = {
            {"trust", {{"default", true}}},
            {"systemSwitcher", false},
            {"displays",
             {{{"frame", {0, 0, 1440, 960}}, {"scale", 1}, {"builtIn", true}, {"displayId", 1}}}}};
        return options;
    }

    QWidget &window() { return *delegate->window(); }
    Tavrin::InputModel &input() { return delegate->input(); }
    QWidget *page() { return &delegate->view()->page(); }
    // Shows `module`'s page in the shown window, untimed.
    void choose(const std::string &module) {
        if (!window().isVisible()) {
            delegate->show();
            application->settle();
        }
        input().setModule(module);
        application->settle();
    }
};

std::unique_ptr<Program> shared;

Program &program() {
    if (!shared)
        shared = std::make_unique<Program>();
    return *shared;
}

struct Figures {
    qint64 whole = 0;
    qint64 longestTurn = 0;
};

// A plain window of the program's size shown again after a hide: the least of a few.
const Figures &floorFigures() {
    static const Figures least = [] {
        auto &p = program();
        QWidget window;
        window.setWindowTitle(QStringLiteral("floor"));
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("设置"));
        layout->addWidget(label);
        window.resize(Tavrin::AppDelegate::windowSize);
        Figures figures{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
        window.show();
        p.application->settle();
        for (int i = 0; i < 10; ++i) {
            window.hide();
            p.application->settle();
            qint64 longest = 0;
            const qint64 whole =
                p.application->timeUntilPainted([&] { window.show(); }, [&] { return label; }, longest);
            figures.whole = std::min(figures.whole, whole);
            figures.longestTurn = std::min(figures.longestTurn, longest);
            p.application->settle();
        }
        return figures;
    }();
    return least;
}

// Every round of one case: the first apart (the first time a page is made in the process: fonts,
// glyphs and styles met for the first time), the later ones as their mean and their worst turn.
class Rounds {
public:
    void add(const Figures &round) {
        if (first_) {
            first_ = false;
            firstRound_ = round;
            return;
        }
        ++later_;
        whole_ += round.whole;
        longestTurn_ = std::max(longestTurn_, round.longestTurn);
    }

    double mean() const { return later_ ? double(whole_) / double(later_) : double(firstRound_.whole); }
    qint64 longestTurn() const { return longestTurn_; }

    void report(benchmark::State &state) const {
        const auto &floor = floorFigures();
        state.counters["againstFloor"] = mean() / double(floor.whole);
        state.counters["longestTurnMs"] = double(longestTurn_) / 1e6;
        state.counters["longestTurnAgainstFloor"] = double(longestTurn_) / double(floor.longestTurn);
        state.counters["firstMs"] = double(firstRound_.whole) / 1e6;
        state.counters["firstLongestTurnMs"] = double(firstRound_.longestTurn) / 1e6;
    }

private:
    bool first_ = true;
    Figures firstRound_;
    int later_ = 0;
    qint64 whole_ = 0;
    qint64 longestTurn_ = 0;
};

// The floor itself, for its figures beside the others.
void BM_PlainWindowShownAgain(benchmark::State &state) {
    const auto &floor = floorFigures();
    for (auto _ : state)
        state.SetIterationTime(double(floor.whole) / 1e9);
    state.counters["longestTurnMs"] = double(floor.longestTurn) / 1e6;
}

// Command-W closed the window on `from`; Command-, brings it back on the settings page.
void BM_CommandCommaAfterCommandW(benchmark::State &state, const char *from) {
    auto &p = program();
    floorFigures();
    Rounds rounds;
    for (auto _ : state) {
        p.choose(from);
        p.window().close();
        p.application->settle();
        qint64 longest = 0;
        const qint64 whole = p.application->timeUntilPainted([&] { p.delegate->showSettings(); },
                                                             [&] { return p.page(); }, longest);
        state.SetIterationTime(double(whole) / 1e9);
        rounds.add({whole, longest});
    }
    if (p.input().module() != Tavrin::InputModel::settingsModule || !p.window().isVisible())
        state.SkipWithError("the window did not come back on the settings page");
    rounds.report(state);
}

// A sidebar choice from the settings page to `to`.
void BM_PageSwitch(benchmark::State &state, const char *to) {
    auto &p = program();
    floorFigures();
    Rounds rounds;
    for (auto _ : state) {
        p.choose(Tavrin::InputModel::settingsModule);
        qint64 longest = 0;
        const qint64 whole = p.application->timeUntilPainted([&] { p.input().setModule(to); },
                                                             [&] { return p.page(); }, longest);
        state.SetIterationTime(double(whole) / 1e9);
        rounds.add({whole, longest});
    }
    if (p.input().module() != to)
        state.SkipWithError("the page did not change");
    rounds.report(state);
}

// Twenty application bundles in `folder` (of the session's home), and the keyboard's scopes made of
// them, as an add saves them.
std::vector<LunketCore::AppScope> scopesIn(const std::filesystem::path &folder,
                                           const std::string &inSession) {
    std::vector<LunketCore::AppScope> scopes;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "App" + std::to_string(i);
        const auto contents = folder / (name + ".app") / "Contents";
        std::filesystem::create_directories(contents / "MacOS");
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
               "com.example."
            << name << "</string><key>CFBundleExecutable</key><string>App</string></dict></plist>\n";
        scopes.push_back({"com.example." + name, name, inSession + "/" + name + ".app"});
    }
    return scopes;
}

// The share the shared scopes' bundles sit on; gone before the session is.
std::unique_ptr<TestSupport::FuseShare> share;
Rounds localScopes;

// A sidebar choice from the settings page to 键盘, whose column lists twenty scopes on a share or in
// a local folder.
void BM_KeyboardWithScopes(benchmark::State &state, bool onShare) {
    using namespace std::chrono_literals;
    auto &p = program();
    floorFigures();
    static const TestSupport::TemporaryFolder backing;
    const auto userHome = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "");
    const auto inSession = "/" + userHome.lexically_relative(p.server.root()).string();
    std::vector<LunketCore::AppScope> scopes;
    if (onShare) {
        if (std::string why; !TestSupport::FuseShare::available(&why)) {
            state.SkipWithError(("no FUSE share here: " + why).c_str());
            return;
        }
        scopes = scopesIn(backing.path(), inSession + "/share");
        share = std::make_unique<TestSupport::FuseShare>(userHome / "share", backing.path(),
                                                         TestSupport::FuseShare::Delays{.lookup = 1500ms});
    } else {
        scopes = scopesIn(userHome / "Local", inSession + "/Local");
    }
    p.choose(Tavrin::InputModel::settingsModule);
    if (!p.input().keyboard().commit([&](auto &configuration) { configuration.apps = scopes; }))
        state.SkipWithError("the scopes were not saved");
    Rounds rounds;
    for (auto _ : state) {
        p.choose(Tavrin::InputModel::settingsModule);
        qint64 longest = 0;
        const qint64 whole =
            p.application->timeUntilPainted([&] { p.input().setModule(Tavrin::InputModel::keyboardModule); },
                                            [&] { return p.page(); }, longest);
        state.SetIterationTime(double(whole) / 1e9);
        rounds.add({whole, longest});
    }
    rounds.report(state);
    if (!onShare) {
        localScopes = rounds;
        return;
    }
    state.counters["againstLocalScopes"] = rounds.mean() / localScopes.mean();
    state.counters["longestTurnAgainstLocalScopes"] =
        double(rounds.longestTurn()) / double(localScopes.longestTurn());
}

// Each case as many rounds, timed by hand, in milliseconds.
void registerCases() {
    using Tavrin::InputModel;
    const auto timed = [](benchmark::internal::Benchmark *bench, int rounds) {
        bench->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("PlainWindowShownAgain", BM_PlainWindowShownAgain), 1);
    const std::pair<const char *, const char *> returns[] = {
        {"FromTheKeyboardPage", InputModel::keyboardModule},
        {"FromTheSettingsPage", InputModel::settingsModule}};
    for (const auto &[name, from] : returns)
        timed(benchmark::RegisterBenchmark((std::string("CommandCommaAfterCommandW/") + name).c_str(),
                                           BM_CommandCommaAfterCommandW, from),
              9);
    const std::pair<const char *, const char *> switches[] = {{"ToKeyboard", InputModel::keyboardModule},
                                                              {"ToMouse", InputModel::mouseModule},
                                                              {"ToTrackpad", InputModel::trackpadModule},
                                                              {"ToInputTest", InputModel::inputTestModule}};
    for (const auto &[name, to] : switches)
        timed(benchmark::RegisterBenchmark((std::string("PageSwitch/") + name).c_str(), BM_PageSwitch, to),
              9);
    timed(
        benchmark::RegisterBenchmark("PageSwitch/ToKeyboardWith20LocalScopes", BM_KeyboardWithScopes, false),
        9);
    timed(benchmark::RegisterBenchmark("PageSwitch/ToKeyboardWith20ScopesOnAShare", BM_KeyboardWithScopes,
                                       true),
          9);
}

} // namespace

// The program and its session end before the process does, as the program's own entry ends them.
int main(int argc, char **argv) {
    registerCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    share.reset();
    shared.reset();
    return 0;
}

#include "ShellFixture.h"

#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/Uuid.h"
#include "LunketCore/ConfigurationFile.h"
#include "LunketCore/SettingsFile.h"
#include "Platform/Fakes/FakeApplication.h"
#include "Platform/OwnEventMarkers.h"
#include "Support/WaitFor.h"
#include "Tavrin/Recording/ShortcutRecording.h"
#include "Tavrin/Recording/ShortcutRecordingSession.h"
#include "Tavrin/Trackpad/LegacyTrackpadFile.h"

#include <QCoreApplication>

#include <QElapsedTimer>
#include <QProcess>

#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Quenlar::ConfigurationDocument;
using Tavrin::InputModel;

class InputModelTest : public ShellFixture {
protected:
    std::filesystem::path document() { return dataFolder() / "tavrin.json"; }
    void write(const std::filesystem::path &file, const std::string &bytes) {
        std::filesystem::create_directories(file.parent_path());
        Base::Files::writeAtomically(file, bytes);
    }
    // The desktop's queue and the Qt loop until neither holds work.
    void settle() {
        settleStorage();
        do
            QCoreApplication::processEvents();
        while (desktop.settle() > 0);
    }
    // A window of `pid` where the window list shows it.
    void listWindow(pid_t pid, SystemValues::TopLeftRect bounds) {
        Platform::WindowInfo listed;
        listed.ownerPid = pid;
        listed.bounds = bounds;
        listed.onScreen = true;
        desktop.windowList()->setWindows({listed});
    }
};

// What construction does follows what is on disk: a first start seeds and applies the document
// and installs every allowed tap before `start`; older input preferences are clamped into range
// without rewriting their file; an unreadable older file with no document pauses input.
TEST_F(InputModelTest, ConstructionSeedsClampsOrPausesByWhatIsOnDisk) {
    {
        SCOPED_TRACE("first start");
        auto model = makeModel();
        EXPECT_FALSE(model->failedLoad());
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(document()));
        EXPECT_TRUE(keyboardInstalled());
        EXPECT_TRUE(wheelInstalled());
        EXPECT_TRUE(model->keyboard().inputPreferences().enabled);
        EXPECT_FALSE(model->started());
        model->stop();
    }
    std::filesystem::remove_all(dataFolder());
    {
        SCOPED_TRACE("older preferences out of range");
        const std::string older = R"({"speed": 5, "smoothing": -1, "smooth": false})";
        write(dataFolder() / "input.json", older);
        auto model = makeModel();
        EXPECT_EQ(model->preferences().speed, 3.0);
        EXPECT_EQ(model->preferences().smoothing, 0.0);
        EXPECT_FALSE(model->preferences().smooth);
        EXPECT_EQ(Base::Files::readAll(dataFolder() / "input.json"), older);
        EXPECT_FALSE(ConfigurationDocument::decode(Base::Files::readAll(document())).input.smooth);
        model->stop();
    }
    std::filesystem::remove_all(dataFolder());
    {
        SCOPED_TRACE("unreadable preferences, no document");
        write(dataFolder() / "input.json", "{ not json");
        auto model = makeModel();
        EXPECT_TRUE(model->failedLoad());
        EXPECT_EQ(model->error(), InputModel::notLoadedMessage);
        EXPECT_FALSE(std::filesystem::exists(document()));
        model->start();
        EXPECT_TRUE(keyboardInstalled());
        EXPECT_FALSE(model->keyboard().inputPreferences().enabled);
        EXPECT_FALSE(wheelInstalled());
        EXPECT_FALSE(model->backgroundRecovery().holdsActivity());
        auto p = model->preferences();
        p.smooth = !p.smooth;
        model->setPreferences(p);
        EXPECT_FALSE(std::filesystem::exists(document()));
        EXPECT_FALSE(hidutil.remapped);
        model->stop();
    }
    {
        SCOPED_TRACE("unreadable preferences beside a valid document");
        write(document(), ConfigurationDocument().encoded());
        auto model = makeModel();
        EXPECT_FALSE(model->failedLoad());
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_TRUE(wheelInstalled());
        model->stop();
    }
}

// Isolated mode keeps its data in a temporary folder, holds every engine off, never installs the
// wheel tap and never touches the system key mapping, not even at stop.
TEST_F(InputModelTest, IsolatedModeHoldsEveryEngineOffAndLeavesTheKeyMappingAlone) {
    auto model = makeModel({"Tavrin", "--verify"});
    EXPECT_EQ(model->dataFolder(),
              desktop.paths().temporary() / ("tavrin-input-" + std::to_string(::getpid())));
    EXPECT_TRUE(std::filesystem::exists(model->dataFolder() / "tavrin.json"));
    model->start();
    EXPECT_TRUE(keyboardInstalled());
    EXPECT_FALSE(model->keyboard().inputPreferences().enabled);
    EXPECT_FALSE(wheelInstalled());
    EXPECT_FALSE(model->mouseListening());
    model->stop();
    EXPECT_EQ(hidutil.runs, 0);
    EXPECT_FALSE(std::filesystem::exists(dataFolder()));
}

// An isolated run's folders are the user's alone, also where links were planted at their names
// (the run takes fresh folders beside them and the links' target stays untouched), and they go
// with the run; the keyboard file is among them, so nothing stays in the user's home.
TEST_F(InputModelTest, IsolatedRunFoldersArePrivateAndGoWithTheRun) {
    const auto temporary = desktop.paths().temporary();
    const auto pid = std::to_string(::getpid());
    const std::filesystem::path names[] = {temporary / ("tavrin-input-" + pid),
                                           temporary / ("tavrin-verification-" + pid)};
    const auto elsewhere = temporary / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const auto runFolders = [&] {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(temporary))
            if (entry.path().filename().string().starts_with("tavrin-") && !entry.is_symlink())
                found.push_back(entry.path().filename().string());
        return found;
    };
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "links planted at the names" : "nothing at the names");
        if (planted)
            for (const auto &name : names)
                std::filesystem::create_directory_symlink(elsewhere, name);
        {
            auto model = makeModel({"Tavrin", "--verify"});
            const auto trackpad = model->trackpad().file().path().parent_path();
            for (const auto &folder : {model->dataFolder(), trackpad}) {
                struct stat status {};
                ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
                EXPECT_TRUE(S_ISDIR(status.st_mode));
                EXPECT_EQ(status.st_mode & 0777, 0700u);
            }
            EXPECT_EQ(model->dataFolder() == names[0], !planted);
            EXPECT_EQ(trackpad == names[1], !planted);
            EXPECT_TRUE(std::filesystem::exists(model->dataFolder() / "tavrin.json"));
            EXPECT_EQ(model->keyboard().file().url, model->dataFolder() / "keyboard.json");
            model->stop();
        }
        EXPECT_EQ(runFolders(), std::vector<std::string>{});
        const auto support = desktop.paths().applicationSupport();
        EXPECT_TRUE(!std::filesystem::exists(support) || std::filesystem::is_empty(support));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
    for (const auto &name : names)
        EXPECT_TRUE(std::filesystem::is_symlink(name));
}

// A switch saves the document and re-applies every engine: the master switch off ends the
// activity and the Caps Lock remap while the keyboard and wheel taps stay installed, passing
// events on; on again, both come back.
TEST_F(InputModelTest, APreferenceChangeSavesAndReappliesEveryEngine) {
    auto model = makeModel();
    model->start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->capsActive(); }));
    EXPECT_TRUE(model->backgroundRecovery().holdsActivity());
    auto p = model->preferences();
    p.enabled = false;
    model->setPreferences(p);
    settleStorage();
    EXPECT_FALSE(ConfigurationDocument::decode(Base::Files::readAll(document())).input.enabled);
    EXPECT_FALSE(model->backgroundRecovery().holdsActivity());
    EXPECT_TRUE(TestSupport::waitFor([&] { return !model->capsActive(); }));
    EXPECT_FALSE(hidutil.remapped);
    EXPECT_TRUE(keyboardInstalled());
    EXPECT_TRUE(wheelInstalled());
    EXPECT_FALSE(model->keyboard().inputPreferences().enabled);
    EXPECT_FALSE(model->mouse().preferences().enabled);
    p.enabled = true;
    model->setPreferences(p);
    EXPECT_TRUE(TestSupport::waitFor([&] { return model->capsActive(); }));
    EXPECT_TRUE(model->backgroundRecovery().holdsActivity());
    model->stop();
}

// A slider dragged across its range writes the preferences at every step: a step checks the
// mapping but never rewrites one in place, only a change of what Caps Lock should be does, and no
// step rebuilds a tap.
TEST_F(InputModelTest, AStepThatLeavesTheEnginesAsTheyWereWritesNoMappingAndRebuildsNoTap) {
    auto model = makeModel();
    model->start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->capsActive(); }));
    const int sets = hidutil.sets;
    const auto taps = desktop.events().taps().size();
    auto p = model->preferences();
    for (int step = 1; step <= 100; ++step) {
        p.speed = 1.0 + step * 0.01;
        model->setPreferences(p);
    }
    settleStorage();
    EXPECT_EQ(hidutil.sets, sets);
    EXPECT_EQ(desktop.events().taps().size(), taps);
    EXPECT_DOUBLE_EQ(ConfigurationDocument::decode(Base::Files::readAll(document())).input.speed, 2.0);
    p.capsControl = false;
    model->setPreferences(p);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !model->capsActive(); }));
    EXPECT_GT(hidutil.sets, sets);
    model->stop();
}

// A mapping the system lost behind the program's back (the HID service reset) comes back with the
// next change, whether the user makes it or it arrives as an outside edit of the document.
TEST_F(InputModelTest, AMappingTheSystemLostComesBackWithTheNextChange) {
    auto model = makeModel();
    model->start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped; }));
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"preference change",
         [&] {
             auto p = model->preferences();
             p.speed += 0.5;
             model->setPreferences(p);
         }},
        {"outside edit",
         [&] {
             auto edited = model->portableConfiguration();
             edited.input.smooth = !edited.input.smooth;
             write(document(), edited.encoded());
             model->refresh(true, false);
         }},
    };
    for (const auto &[change, make] : changes) {
        SCOPED_TRACE(change);
        // The outside edit comes after the program's own write, which it would race otherwise.
        settleStorage();
        hidutil.remapped = false;
        make();
        EXPECT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped; }));
        EXPECT_TRUE(model->capsActive());
    }
    model->stop();
}

// A second copy leaves the mapping to the copy that holds it and says so on its error line; its
// periodic check (no tool run while the holder lives) takes the mapping over once that copy has
// gone, and the line clears.
TEST_F(InputModelTest, ASecondCopyTakesTheMappingOverOnceTheHolderHasGone) {
    auto holder = makeModel();
    holder->start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped; }));
    auto second = makeModel();
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return second->error() == std::string(InputModel::capsHeldElsewhereMessage); }));
    const int runs = hidutil.runs;
    second->refresh(false, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(hidutil.runs, runs);
    EXPECT_FALSE(second->capsActive());
    holder->stop();
    holder.reset();
    ASSERT_FALSE(hidutil.remapped);
    second->refresh(false, false);
    EXPECT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped && second->capsActive(); }));
    EXPECT_EQ(second->error(), std::nullopt);
    second->stop();
    EXPECT_FALSE(hidutil.remapped);
}

// The keyboard tap's four Fn callbacks reach the diagnostics on the main thread, also from the
// tap's double-press thread, with their arguments unchanged.
TEST_F(InputModelTest, TheKeyboardTapsFnCallbacksFeedTheDiagnostics) {
    auto o = options();
    Tavrin::KeyboardTap::Outputs tap;
    o.keyboardOutputs = [&](const Tavrin::KeyboardTap::Outputs &given) { tap = given; };
    auto model = makeModel(o);
    auto &diagnostics = model->functionDiagnostics();
    diagnostics.resetAndStart();
    tap.onFunctionEvent(63, 12);
    tap.onFunctionRoute(true, std::string("备忘录"));
    std::thread([&] {
        tap.onFunctionOutput(true, "双击成立 · 请求发送 ⌃H");
        tap.onFunctionState("超时回调执行 · 补发 Fn");
    }).join();
    EXPECT_EQ(diagnostics.counts().cgPresses, 0) << "delivered by the event loop";
    ASSERT_TRUE(TestSupport::waitFor([&] { return diagnostics.counts().stateEvents == 1; }));
    const auto &c = diagnostics.counts();
    EXPECT_EQ(c.lastCG, "keyCode 63 · type 12");
    EXPECT_EQ(c.lastRoute, "备忘录 · 已命中规则");
    EXPECT_EQ(c.lastOutput, "双击成立 · 请求发送 ⌃H");
    EXPECT_EQ(c.lastState, "超时回调执行 · 补发 Fn");
    model->stop();
    EXPECT_EQ(diagnostics.counts().hidStatus, "诊断已停止");
}

// An outside edit reaches the models and is not written back; an invalid one leaves the last
// good configuration in force.
TEST_F(InputModelTest, AnOutsideEditReachesTheModelsWithoutBeingWrittenBack) {
    auto model = makeModel();
    model->start();
    auto edited = model->portableConfiguration();
    edited.input.smooth = false;
    edited.keyboard.rules.front().enabled = !edited.keyboard.rules.front().enabled;
    edited.trackpad.enabled = true;
    const auto bytes = edited.encoded();
    write(document(), bytes);
    model->refresh(true, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->preferences().smooth; }));
    EXPECT_EQ(model->keyboard().configuration().rules.front().enabled, edited.keyboard.rules.front().enabled);
    EXPECT_TRUE(model->trackpadEnabled());
    EXPECT_FALSE(model->mouse().preferences().smooth);
    EXPECT_EQ(Base::Files::readAll(document()), bytes);

    write(document(), "{ broken");
    model->refresh(true, false);
    EXPECT_FALSE(
        TestSupport::waitFor([&] { return model->preferences().smooth; }, std::chrono::milliseconds(600)));
    EXPECT_FALSE(model->failedLoad());
    model->stop();
}

// An applied document is the one on disk: nothing is written back, and the keyboard engine is
// updated once, already with the document's preferences (every update cancels a pending double
// press). Each update is seen by the pending ⌃H it cancels, and the press is armed again at once:
// the document changes a preference of the wheel only, so the engine's rules stay as they were and
// the last press is still pending.
TEST_F(InputModelTest, AnAppliedDocumentUpdatesTheKeyboardEngineOnceAndWritesNothing) {
    auto o = options();
    o.keyboardTap.waiter = [](std::chrono::nanoseconds, std::function<void()>) {};
    // What the tap tells of its double press, as it tells it.
    std::function<void(const std::string &)> functionState;
    o.keyboardOutputs = [&](Tavrin::KeyboardTap::Outputs &outputs) {
        outputs.onFunctionState = [&, given = outputs.onFunctionState](const std::string &text) {
            given(text);
            if (functionState)
                functionState(text);
        };
    };
    auto model = makeModel(o);
    model->start();
    auto &tap = model->keyboard().keyboard();
    const auto controlH = [&](bool down) {
        auto event = SystemValues::Event::keyboard(SystemValues::KeyCode::H, down);
        event.flags |= SystemValues::EventFlag::Control;
        event.timestamp = desktop.clock().uptimeNanoseconds();
        tap.handle(event);
    };
    auto edited = model->portableConfiguration();
    LunketCore::MappingRule doubleH(
        Base::Uuid::random(), "", std::nullopt,
        LunketCore::Shortcut(SystemValues::KeyCode::H, SystemValues::EventFlag::Control, "H"),
        LunketCore::Shortcut(SystemValues::KeyCode::LeftArrow, 0, "←"), true, std::nullopt);
    doubleH.trigger = LunketCore::KeyboardTrigger::doublePress;
    edited.keyboard.rules = {doubleH};
    edited.input.arrows = false; // the arrow layer is made afresh with every update
    write(document(), edited.encoded());
    model->refresh(true, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->keyboard().configuration().rules.size() == 1; }));

    std::vector<bool> updates; // per update: whether it had the document's preferences
    functionState = [&](const std::string &text) {
        if (text != "等待已取消 · 配置被重新应用")
            return;
        updates.push_back(model->keyboard().inputPreferences() == edited.input);
        controlH(false);
        controlH(true);
    };
    controlH(true);
    ASSERT_TRUE(tap.inspectEngine([](const auto &engine) { return engine.pendingTime().has_value(); }));
    edited.input.speed = 1.7;
    const auto bytes = edited.encoded();
    write(document(), bytes);
    model->refresh(true, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->preferences() == edited.input; }));
    EXPECT_EQ(updates, std::vector<bool>{true});
    EXPECT_TRUE(tap.inspectEngine([](const auto &engine) { return engine.pendingTime().has_value(); }));
    EXPECT_EQ(Base::Files::readAll(document()), bytes);
    EXPECT_TRUE(model->configurationStorage()->status().starts_with("已加载配置")) << "no save since";
    functionState = nullptr;
    model->stop();
}

// An applied document changed in every section reaches each engine in one update (each logs one
// "event=configuration" line per update in its category) and asks the storage for no save: the
// file keeps its bytes and its inode.
TEST_F(InputModelTest, AnAppliedDocumentUpdatesEachEngineOnceAndAsksForNoSave) {
    auto model = makeModel();
    model->start();
    struct Engine {
        const char *name;
        std::string category;
    };
    const Engine engines[] = {{"keyboard", Tavrin::KeyboardTap::logCategory},
                              {"scrolling", Tavrin::MouseTap::logCategory},
                              {"mouse gestures", Tavrin::MouseGestureTap::logCategory},
                              {"trackpad", Tavrin::TrackpadDispatch::logCategory}};
    const auto updates = [&](const std::string &category) {
        return std::ranges::count_if(desktop.logging().messages(category), [](const std::string &message) {
            return message.starts_with("event=configuration");
        });
    };
    std::vector<long> before;
    for (const auto &engine : engines)
        before.push_back(updates(engine.category));

    auto edited = model->portableConfiguration();
    edited.input.smooth = !edited.input.smooth;
    edited.keyboard.rules.front().enabled = !edited.keyboard.rules.front().enabled;
    edited.mouseGestures.rules.front().enabled = !edited.mouseGestures.rules.front().enabled;
    edited.trackpad.enabled = !edited.trackpad.enabled;
    edited.trackpad.threshold = 0.21;
    const auto bytes = edited.encoded();
    write(document(), bytes);
    struct stat written {};
    ::stat(document().c_str(), &written);
    const auto saves = model->configurationStorage()->saveRequests();
    model->refresh(true, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->portableConfiguration() == edited; }));

    for (std::size_t i = 0; i < std::size(engines); ++i)
        EXPECT_EQ(updates(engines[i].category) - before[i], 1) << engines[i].name;
    EXPECT_EQ(model->configurationStorage()->saveRequests(), saves);
    EXPECT_EQ(Base::Files::readAll(document()), bytes);
    struct stat after {};
    ::stat(document().c_str(), &after);
    EXPECT_EQ(after.st_ino, written.st_ino);
    model->stop();
}

// The document assembled from the models decodes to the same sections, and applying it changes
// nothing on disk.
TEST_F(InputModelTest, PortableConfigurationRoundTrips) {
    auto model = makeModel();
    const auto portable = model->portableConfiguration();
    const auto decoded = ConfigurationDocument::decode(portable.encoded());
    EXPECT_EQ(decoded.input, portable.input);
    EXPECT_EQ(decoded.keyboard, portable.keyboard);
    EXPECT_EQ(decoded.trackpad, portable.trackpad);
    EXPECT_EQ(decoded.mouseGestures, portable.mouseGestures);
    const auto before = Base::Files::readAll(document());
    model->refresh(true, false);
    model->start();
    EXPECT_EQ(Base::Files::readAll(document()), before);
    model->stop();
}

// Stop gives the mapping back; when that fails, the one line goes to standard error and the stop
// still completes.
TEST_F(InputModelTest, StopGivesCapsLockBackOrSaysWhyNot) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "working");
        standardError.clear();
        auto model = makeModel();
        model->start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped; }));
        hidutil.failGets = failing;
        model->stop();
        EXPECT_EQ(hidutil.remapped, failing);
        EXPECT_FALSE(keyboardInstalled());
        EXPECT_FALSE(wheelInstalled());
        EXPECT_FALSE(model->backgroundRecovery().isStarted());
        if (failing)
            EXPECT_EQ(standardError, std::vector<std::string>{"Caps Lock 恢复失败：hidutil failed\n"});
        else
            EXPECT_TRUE(standardError.empty());
        hidutil.failGets = false;
    }
}

// What still arrives once the stop has begun (a refresh an activation queued just before the quit,
// a late preference change, a retry) engages nothing: Caps Lock stays the user's and no tap comes
// back.
TEST_F(InputModelTest, WhatArrivesAfterTheStopEngagesNothing) {
    const std::pair<const char *, std::function<void(InputModel &)>> arrivals[] = {
        {"a queued refresh", [](InputModel &model) { model.refresh(true, true); }},
        {"a preference change",
         [](InputModel &model) {
             auto p = model.preferences();
             p.speed += 0.5;
             model.setPreferences(p);
         }},
        {"a retry", [](InputModel &model) { model.retryListening(); }},
    };
    for (const auto &[arrival, make] : arrivals) {
        SCOPED_TRACE(arrival);
        auto model = makeModel();
        model->start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped && keyboardInstalled(); }));
        model->stop();
        const int runs = hidutil.runs;
        make(*model);
        QCoreApplication::processEvents();
        EXPECT_EQ(hidutil.runs, runs);
        EXPECT_FALSE(hidutil.remapped);
        EXPECT_FALSE(model->capsActive());
        EXPECT_FALSE(keyboardInstalled());
        EXPECT_FALSE(wheelInstalled());
    }
}

// Every older file found at the first start (input preferences, keyboard rules, mouse gestures,
// trackpad settings) reaches the document the start writes, and the next start keeps it.
TEST_F(InputModelTest, EveryOlderFileIsCarriedIntoTheDocument) {
    const auto older = desktop.paths().applicationSupport() / "Selkap";
    write(older / "input.json", R"({"speed": 2.5, "smooth": false})");
    LunketCore::Configuration keyboard;
    keyboard.enabled = false;
    LunketCore::ConfigurationFile(older / "keyboard.json").write(keyboard);
    auto gestures = Sorvik::MouseGestureConfiguration::presets();
    gestures.minimumDistance = 40;
    write(older / "mouse-gestures.json", Base::Json::write(gestures.toJson()));
    Quenlar::TrackpadConfiguration trackpad;
    trackpad.threshold = 0.2;
    Tavrin::LegacyTrackpadFile(older).save(trackpad);

    for (const char *start : {"first start", "next start"}) {
        SCOPED_TRACE(start);
        auto model = makeModel();
        EXPECT_EQ(model->error(), std::nullopt);
        const auto saved = ConfigurationDocument::decode(Base::Files::readAll(document()));
        EXPECT_EQ(saved.input.speed, 2.5);
        EXPECT_FALSE(saved.input.smooth);
        EXPECT_FALSE(saved.keyboard.enabled);
        EXPECT_EQ(saved.mouseGestures.minimumDistance, 40);
        EXPECT_EQ(saved.trackpad.threshold, 0.2);
        model->stop();
    }
}

// An older file that cannot be looked at (a link loop) or is over the document's size cap pauses
// input with its store's message, is left as it was, and no document is seeded over it.
TEST_F(InputModelTest, AnOlderFileThatCannotBeReadPausesInputAndIsKept) {
    struct Row {
        const char *file;
        std::string prefix; // the store's own, after the storage's
    };
    const std::vector<Row> rows{
        {"input.json", InputModel::preferencesReadFailedPrefix},
        {"keyboard.json", "读取配置失败，原文件已保留："},
        {"settings.json", Tavrin::Store::loadFailureText},
        {"mouse-gestures.json", Tavrin::MouseGestureStore::loadFailedPrefix},
    };
    const std::string oversized = "{}" + std::string(LunketCore::SettingsFile::sizeCap - 1, ' ');
    for (const auto &row : rows) {
        for (const bool loop : {true, false}) {
            SCOPED_TRACE(std::string(row.file) + (loop ? " link loop" : " oversized"));
            std::filesystem::remove_all(dataFolder());
            std::filesystem::create_directories(dataFolder());
            const auto file = dataFolder() / row.file;
            if (loop)
                std::filesystem::create_symlink(row.file, file);
            else
                write(file, oversized);
            auto model = makeModel();
            EXPECT_TRUE(model->failedLoad());
            EXPECT_EQ(model->error(), InputModel::notLoadedMessage);
            const auto reason = model->configurationStorage()->error().value_or("");
            EXPECT_TRUE(reason.starts_with("读取失败，原文件已保留：" + row.prefix)) << reason;
            EXPECT_TRUE(loop ? reason.find(file.string()) != std::string::npos
                             : reason.ends_with(LunketCore::SettingsFile::tooLargeMessage))
                << reason;
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(document())));
            if (loop)
                EXPECT_TRUE(std::filesystem::is_symlink(file));
            else
                EXPECT_EQ(std::filesystem::file_size(file), oversized.size());
            model->stop();
        }
    }
}

// The saved window frames belong to the process: a layout made by a keyboard rule is undone by a
// mouse gesture.
TEST_F(InputModelTest, ALayoutMadeByAKeyIsRestoredByAGesture) {
    constexpr pid_t front = 501;
    desktop.workspace().setFrontmost(desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(front, "com.example.front")));
    auto &window = desktop.accessibility()->addWindow(front, 1, {100, 100, 400, 300});
    listWindow(front, {100, 100, 400, 300});

    ConfigurationDocument saved;
    LunketCore::MappingRule half(
        Base::Uuid::random(), "右半屏", std::nullopt,
        LunketCore::Shortcut(SystemValues::KeyCode::M, SystemValues::EventFlag::Control, "M"),
        LunketCore::Shortcut(), true, std::nullopt);
    half.action = Domvel::Action::rightHalf;
    saved.keyboard.rules.push_back(half);
    Sorvik::MouseGestureRule restore("还原", Sorvik::MousePattern::down, Domvel::Action::restoreLayout);
    restore.enabled = true;
    saved.mouseGestures.enabled = true;
    saved.mouseGestures.rules = {restore};
    write(document(), saved.encoded());
    auto model = makeModel();
    model->start();
    settle();
    const auto at = [&](SystemValues::Point point) {
        return TestSupport::waitFor([&] {
            settle();
            return *window.value("AXPosition") == Platform::AXValue(point);
        });
    };

    for (const bool down : {true, false}) {
        auto key = SystemValues::Event::keyboard(SystemValues::KeyCode::M, down);
        key.flags |= SystemValues::EventFlag::Control;
        desktop.events().inject(key);
        settle();
    }
    ASSERT_TRUE(at({720, 25})) << model->feedback();
    // The fake's window list keeps the window's first bounds: the stroke is drawn inside them.
    for (auto [type, y] : {std::pair{SystemValues::EventType::RightMouseDown, 150.0},
                           {SystemValues::EventType::RightMouseDragged, 250.0},
                           {SystemValues::EventType::RightMouseDragged, 350.0},
                           {SystemValues::EventType::RightMouseUp, 350.0}}) {
        desktop.events().inject(SystemValues::Event::mouse(type, {300, y}, 1));
        settle();
    }
    EXPECT_TRUE(at({100, 100})) << model->mouseGestures().feedback();
    // The restore still waits for the window to settle, reading the fakes: it ends before they go.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        settle();
        return !model->mouseGestures().isRunningAction();
    }));
    model->stop();
}

// A recorder of the settings window that records while the program is in front keeps the button
// presses in the program's windows for the window: the gesture tap leaves them untouched, where it
// otherwise takes a click and gives it back marked as its own.
TEST_F(InputModelTest, ARecorderOfTheProgramInFrontKeepsTheGestureTapOffItsClicks) {
    struct Recorder : Tavrin::ShortcutRecording {
        bool isRecording() const override { return true; }
        void record(const SystemValues::AppEvent &) override {}
    };
    const auto own = desktop.workspace().own();
    desktop.workspace().setFrontmost(own);
    listWindow(own->processIdentifier(), {100, 100, 400, 300});
    ConfigurationDocument saved;
    Sorvik::MouseGestureRule down("最小化", Sorvik::MousePattern::down, Domvel::Action::minimize);
    down.enabled = true;
    saved.mouseGestures.enabled = true;
    saved.mouseGestures.rules = {down};
    write(document(), saved.encoded());
    auto model = makeModel();
    model->start();
    settle();
    const auto click = [&] {
        desktop.events().clearRecords();
        for (const auto type :
             {SystemValues::EventType::RightMouseDown, SystemValues::EventType::RightMouseUp}) {
            desktop.events().inject(SystemValues::Event::mouse(type, {300, 200}, 1));
            settle();
        }
        std::string arrived;
        for (const auto &delivery : desktop.events().deliveries())
            arrived += std::to_string(delivery.event.type) +
                       (delivery.event.integerField(SystemValues::EventField::SourceUserData) ==
                                Platform::EventMarker::ClickReplay
                            ? "* "
                            : " ");
        return arrived;
    };
    EXPECT_EQ(click(), "3* 4* ");
    {
        Recorder recorder;
        Tavrin::ShortcutRecordingSession::claim(&recorder);
        EXPECT_EQ(click(), "3 4 ");
    }
    model->stop();
}

// The relaunch hands the bundle path and this process's id to the script as positional
// parameters, then asks to terminate; without a bundle it says so and keeps running.
TEST_F(InputModelTest, RestartPassesTheBundleAndProcessAsParameters) {
    auto model = makeModel();
    int terminations = 0;
    QObject::connect(model.get(), &Tavrin::InputModel::terminationRequested, [&] { ++terminations; });
    model->restart();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(model->error(), "重启失败：找不到应用程序包。");

    desktop.bundles().add("/Applications/Tavrin \"$(x)\".app",
                          {{"CFBundleIdentifier", std::string("com.example.tavrin")}});
    desktop.bundles().setMain("/Applications/Tavrin \"$(x)\".app");
    desktop.tools().clearRuns();
    model->restart();
    EXPECT_EQ(terminations, 1);
    const auto runs = desktop.tools().runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].detached);
    EXPECT_EQ(runs[0].executable, "/bin/sh");
    EXPECT_EQ(runs[0].arguments,
              (std::vector<std::string>{"-c", InputModel::restartScript, "tavrin-restart",
                                        "/Applications/Tavrin \"$(x)\".app", std::to_string(::getpid())}));
}

} // namespace

namespace {

// The relaunch script itself (with the opener replaced by a printer): it waits for the old process
// to end, not a fixed second, and the path reaches it as data, never as command text.
TEST(RestartScript, WaitsForTheOldProcessAndTakesThePathAsData) {
    std::string script = Tavrin::InputModel::restartScript;
    script.replace(script.find("/usr/bin/open"), std::string("/usr/bin/open").size(), "printf '%s\\n'");
    QProcess old;
    old.start("sleep", {"1.2"});
    ASSERT_TRUE(old.waitForStarted());
    const QString path = QStringLiteral("/Applications/Tavrin$(touch /nonexistent/pwned);\".app");
    QProcess restart;
    QElapsedTimer clock;
    clock.start();
    restart.start("/bin/sh", {"-c", QString::fromStdString(script), "tavrin-restart", path,
                              QString::number(old.processId())});
    ASSERT_TRUE(restart.waitForStarted());
    EXPECT_FALSE(restart.waitForFinished(500)); // the old process still runs
    ASSERT_TRUE(old.waitForFinished(5000));
    ASSERT_TRUE(restart.waitForFinished(5000));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(QString::fromUtf8(restart.readAllStandardOutput()), path + "\n");
}

} // namespace

#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Protocol/CloudDevice.h"
#include "Support/SimDesktopSession.h"
#include "Support/WaitFor.h"
#include "Tavrin/Storage/ConfigurationStorage.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Quenlar::ConfigurationDocument;

// The storage of a program of a session, on the session's own folders and file coordination,
// while other processes and other devices change its file.
class StorageSession : public TestSupport::SimDesktopSession {
protected:
    void SetUp() override {
        SimDesktopSession::SetUp();
        desktop = connectDesktop("com.example.tavrin");
        storage = std::make_unique<Tavrin::ConfigurationStorage>(
            Tavrin::ConfigurationStorage::portsOf(*desktop, "com.example.tavrin"),
            desktop->paths().applicationSupport() / "Tavrin", false, std::nullopt,
            Tavrin::ConfigurationStorage::Outputs{
                .onApply = [this](const ConfigurationDocument &document) { applied.push_back(document); },
                .onRefused = {}});
    }
    void TearDown() override {
        storage.reset();
        desktop.reset();
        SimDesktopSession::TearDown();
    }
    static ConfigurationDocument withSmooth(bool smooth) {
        static const ConfigurationDocument base;
        auto document = base;
        document.input.smooth = smooth;
        return document;
    }
    // True when a document with `smooth` is applied after `change` (the monitor's notice and the
    // re-read wait on a busy machine as any other work does).
    bool appliedAfter(const std::function<void()> &change, bool smooth) {
        applied.clear();
        change();
        return TestSupport::waitFor([&] { return !applied.empty() && applied.back().input.smooth == smooth; },
                                    TestSupport::programTimeout);
    }

    // Until what was handed to the folder's line came back.
    void settle() {
        EXPECT_TRUE(TestSupport::waitFor([&] { return storage->settled(); }, TestSupport::programTimeout));
    }

    std::unique_ptr<Platform::Simulated::DesktopClient> desktop;
    std::unique_ptr<Tavrin::ConfigurationStorage> storage;
    std::vector<ConfigurationDocument> applied;
};

TEST_F(StorageSession, AnotherProgramsEditsAndAnotherDevicesUploadsAreApplied) {
    storage->start(withSmooth(true), std::nullopt);
    settle();
    ASSERT_TRUE(storage->ready()) << storage->error().value_or("");
    const auto file = storage->directory() / "tavrin.json";
    EXPECT_EQ(file.parent_path(), desktop->paths().home() / "Library" / "Application Support" / "Tavrin");
    storage->startMonitoring();
    settle();

    // An editor in another process saves by renaming its new copy over the file.
    const auto staged = file.parent_path() / ".tavrin.json.new";
    std::ofstream(staged) << withSmooth(false).encoded();
    EXPECT_TRUE(appliedAfter([&] { start("/bin/mv", {staged.string(), file.string()}); }, false));

    // iCloud Drive: the current document moves there, then another device replaces it.
    std::filesystem::create_directories(desktop->paths().home() / "Library" / "Mobile Documents" /
                                        "com~apple~CloudDocs");
    QCoro::waitFor(storage->setICloud(true));
    ASSERT_TRUE(storage->usesICloud()) << storage->error().value_or("");
    const auto cloudFile = storage->directory() / "tavrin.json";
    EXPECT_TRUE(appliedAfter(
        [&] { SimDesktop::CloudDevice::replace(root(), cloudFile, withSmooth(true).encoded()); }, true));
    EXPECT_TRUE(storage->save(withSmooth(false)));
    settle();
    std::ifstream in(cloudFile);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_FALSE(ConfigurationDocument::decode(written).input.smooth);
}

} // namespace

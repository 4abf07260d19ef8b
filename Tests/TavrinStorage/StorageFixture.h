#pragma once

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/SimDesktop/ClientFileCoordination.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "Tavrin/Storage/ConfigurationStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace TavrinStorageTests {

// A storage on real files in a private root, with the session's file coordination (real
// presenters), scripted alerts and panels, and a small owner that records what it was given.
class StorageFixture : public ::testing::Test {
public:
    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path local() const { return paths_.applicationSupport() / "Tavrin"; }
    std::filesystem::path home() const { return paths_.home(); }
    std::filesystem::path backups() const { return local() / "Configuration Backups"; }

protected:
    std::unique_ptr<Tavrin::ConfigurationStorage>
    makeStorage(std::optional<std::filesystem::path> initial = {}, bool isolated = false,
                Platform::FileCoordination *coordination = nullptr, Platform::FilePanels *panels = nullptr,
                Platform::Alerts *alerts = nullptr) {
        Tavrin::ConfigurationStorage::Ports ports{coordination ? *coordination : coordination_,
                                                  alerts ? *alerts : desktop_.alerts(),
                                                  panels ? *panels : desktop_.filePanels(),
                                                  desktop_.workspace(),
                                                  desktop_.preferences().standard(),
                                                  home(),
                                                  "com.example.tavrin"};
        return std::make_unique<Tavrin::ConfigurationStorage>(
            ports, local(), isolated, initial,
            Tavrin::ConfigurationStorage::Outputs{
                .onApply =
                    [this](const Quenlar::ConfigurationDocument &document) { applied.push_back(document); },
                .onRefused = {}});
    }

    // Waits until what was handed to the folder's line came back.
    static void settle(Tavrin::ConfigurationStorage &storage) {
        EXPECT_TRUE(TestSupport::waitFor([&] { return storage.settled(); })) << "the folder's work came back";
    }

    // Saves `document` and waits for the folder's answer: whether it was accepted and written.
    static bool saveSettled(Tavrin::ConfigurationStorage &storage,
                            const Quenlar::ConfigurationDocument &document) {
        const bool accepted = storage.save(document);
        settle(storage);
        return accepted && !storage.error().value_or("").starts_with("保存失败");
    }

    // A valid document told apart by the name of one keyboard scope, a value the models own;
    // the same mark gives the same bytes (defaults made anew get new rule identities).
    static Quenlar::ConfigurationDocument marked(const std::string &mark) {
        static const Quenlar::ConfigurationDocument base;
        auto document = base;
        document.keyboard.apps.push_back({"com.example.mark", mark, "/Applications/Mark.app"});
        return document;
    }
    static std::string markOf(const Quenlar::ConfigurationDocument &document) {
        for (const auto &scope : document.keyboard.apps)
            if (scope.id == "com.example.mark")
                return scope.name;
        return "";
    }
    std::string lastApplied() const { return applied.empty() ? "<none>" : markOf(applied.back()); }

    static void writeFile(const std::filesystem::path &path, const std::string &bytes) {
        TestSupport::writeFile(path, bytes);
    }
    static std::string readFile(const std::filesystem::path &path) { return TestSupport::readFile(path); }
    // Names in the backups folder that start with `prefix`.
    std::vector<std::filesystem::path> backupsNamed(const std::string &prefix) const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(backups(), error), end; !error && entry != end;
             entry.increment(error))
            if (entry->path().filename().string().starts_with(prefix))
                found.push_back(entry->path());
        return found;
    }

    std::vector<Quenlar::ConfigurationDocument> applied;
    PlatformFakes::FakeDesktop desktop_;
    Platform::Paths &paths_ = desktop_.paths();
    TestSupport::TemporaryFolder dir_;
    Platform::Simulated::ClientFileCoordination coordination_{root()};
};

} // namespace TavrinStorageTests

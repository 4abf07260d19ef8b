#pragma once

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/SimDesktop/ClientFileCoordination.h"
#include "Tavrin/Storage/ConfigurationStorage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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
    std::filesystem::path root() const { return dir_.path().toStdString(); }
    std::filesystem::path local() const { return paths_.applicationSupport() / "Tavrin"; }
    std::filesystem::path home() const { return paths_.home(); }
    std::filesystem::path backups() const { return local() / "Configuration Backups"; }

protected:
    std::unique_ptr<Tavrin::ConfigurationStorage>
    makeStorage(std::optional<std::filesystem::path> initial = {}, bool isolated = false,
                Platform::FileCoordination *coordination = nullptr) {
        Tavrin::ConfigurationStorage::Ports ports{coordination ? *coordination : coordination_,
                                                  desktop_.alerts(),
                                                  desktop_.filePanels(),
                                                  desktop_.workspace(),
                                                  desktop_.preferences().standard(),
                                                  home(),
                                                  "com.example.tavrin"};
        auto storage = std::make_unique<Tavrin::ConfigurationStorage>(ports, local(), isolated, initial);
        storage->onApply = [this](const Quenlar::ConfigurationDocument &document) {
            applied.push_back(document);
        };
        return storage;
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

    static void put(const std::filesystem::path &path, std::string_view bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string contents(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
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
    // Runs the main loop until `done` holds or `milliseconds` passed; answers `done()`.
    static bool waitUntil(const std::function<bool()> &done, int milliseconds = 2000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    std::vector<Quenlar::ConfigurationDocument> applied;
    PlatformFakes::FakeDesktop desktop_;
    Platform::Paths &paths_ = desktop_.paths();
    QTemporaryDir dir_;
    Platform::Simulated::ClientFileCoordination coordination_{root()};
};

} // namespace TavrinStorageTests

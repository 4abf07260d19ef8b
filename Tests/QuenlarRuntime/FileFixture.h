#pragma once

#include "Platform/SimDesktop/ClientFileCoordination.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/Failure.h"

#include "Support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace QuenlarRuntimeTests {

// A private session root with real files, and the session's own file coordination on it.
class FileFixture {
public:
    FileFixture() { std::filesystem::create_directories(folder()); }

    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path folder() const { return root() / "home" / "config"; }
    std::filesystem::path file() const { return folder() / "tavrin.json"; }
    Platform::Simulated::ClientFileCoordination &coordination() { return coordination_; }

    static void writeFile(const std::filesystem::path &path, const std::string &bytes) {
        TestSupport::writeFile(path, bytes);
    }
    static std::string readFile(const std::filesystem::path &path) { return TestSupport::readFile(path); }
    // A valid document told apart from others by one guide text; the same mark gives the same
    // bytes (defaults made anew would get new rule identities).
    static Quenlar::ConfigurationDocument marked(const std::string &mark) {
        static const Quenlar::ConfigurationDocument base;
        auto document = base;
        document._guide["mark"] = mark;
        return document;
    }
    static std::string markOf(const Quenlar::ConfigurationDocument &document) {
        const auto found = document._guide.find("mark");
        return found == document._guide.end() ? "" : found->second;
    }
    static std::string failureOf(const std::function<void()> &operation) {
        return QuenlarTests::failureOf(operation);
    }

private:
    TestSupport::TemporaryFolder dir_;
    Platform::Simulated::ClientFileCoordination coordination_{root()};
};

} // namespace QuenlarRuntimeTests

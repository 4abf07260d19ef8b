#pragma once

#include "Platform/SimDesktop/ClientFileCoordination.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/Failure.h"

#include <QTemporaryDir>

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

    std::filesystem::path root() const { return dir_.path().toStdString(); }
    std::filesystem::path folder() const { return root() / "home" / "config"; }
    std::filesystem::path file() const { return folder() / "tavrin.json"; }
    Platform::Simulated::ClientFileCoordination &coordination() { return coordination_; }

    static void put(const std::filesystem::path &path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string contents(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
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
    QTemporaryDir dir_;
    Platform::Simulated::ClientFileCoordination coordination_{root()};
};

} // namespace QuenlarRuntimeTests

#include "FileFixture.h"

#include "Quenlar/Runtime/ConfigurationRepository.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <functional>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationRepositoryFileKindsTests {

namespace {

using Quenlar::ConfigurationDocument;
using Quenlar::ConfigurationRepository;
using QuenlarRuntimeTests::FileFixture;

constexpr const char *tooLarge = "配置文件超过 5 MB。";

class ConfigurationRepositoryFileKinds : public ::testing::Test, public FileFixture {
protected:
    ConfigurationRepository repository{coordination(), file()};
};

long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What can stand at the name instead of the known file: every read answers at once, none loads
// more than the cap (a gigabyte file is judged by its size), and the write refuses each for what
// stands there, unlike a write that fails by itself.
TEST_F(ConfigurationRepositoryFileKinds, NoReadLoadsOrWaitsOnWhatStandsAtTheName) {
    const auto known = marked("known").encoded();
    struct Kind {
        const char *name;
        std::function<void()> make;
        std::string readFailure; // empty: any failure
    };
    const std::vector<Kind> kinds{
        {"a gigabyte file",
         [&] {
             writeFile(file(), "");
             ASSERT_EQ(::truncate(file().c_str(), 1LL << 30), 0);
         },
         tooLarge},
        {"nothing", [] {}, ""},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, ""},
        {"a folder", [&] { std::filesystem::create_directory(file()); }, ""},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", file()); }, ""},
        {"a link loop", [&] { std::filesystem::create_symlink(file(), file()); }, ""},
        {"a link to nothing", [&] { std::filesystem::create_symlink(folder() / "gone.json", file()); }, ""},
    };
    const auto peakBefore = peakResidentKilobytes();
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(file());
        writeFile(file(), known);
        repository.read();
        std::filesystem::remove(file());
        kind.make();
        const auto readFailure =
            failureOf([&] { ConfigurationRepository::readData(coordination(), file()); });
        EXPECT_NE(readFailure, "");
        if (!kind.readFailure.empty()) {
            EXPECT_EQ(readFailure, kind.readFailure);
        }
        EXPECT_NE(failureOf([&] {
                      ConfigurationRepository::readValidData(coordination(), file(), {},
                                                             std::chrono::milliseconds(0));
                  }),
                  "");
        bool changed = false;
        const auto comparison = failureOf([&] { changed = repository.changed(); });
        EXPECT_TRUE(changed || !comparison.empty());
        std::exception_ptr refusal;
        try {
            repository.write(marked("new"));
        } catch (...) {
            refusal = std::current_exception();
        }
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(repository.refusedAtTheName());
    }
    std::filesystem::remove_all(file());

    // The known file at the name, and a write that fails by itself (a full disk).
    writeFile(file(), known);
    repository.read();
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto writeFailure = failureOf([&] { repository.write(marked("new")); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(writeFailure, "");
    EXPECT_FALSE(repository.refusedAtTheName());
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024) << "a read loaded the gigabyte file";
}

// A configuration kept elsewhere and linked from the folder: writes replace the linked file
// atomically beside it and leave the link, whether it is written as an absolute or relative path.
TEST_F(ConfigurationRepositoryFileKinds, AWriteThroughALinkKeepsTheLink) {
    const auto dotfiles = root() / "dotfiles";
    std::filesystem::create_directories(dotfiles);
    const auto linked = dotfiles / "tavrin.json";
    for (const auto &link : {linked, std::filesystem::path("../../dotfiles/tavrin.json")}) {
        SCOPED_TRACE(link.string());
        std::filesystem::remove(file());
        writeFile(linked, marked("linked").encoded());
        std::filesystem::create_symlink(link, file());
        ConfigurationRepository repository(coordination(), file());
        EXPECT_EQ(markOf(repository.read()), "linked");

        repository.write(marked("saved"));
        ASSERT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(file())));
        EXPECT_EQ(std::filesystem::read_symlink(file()), link);
        EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(linked))), "saved");

        const auto backup = root() / "backup.json";
        std::filesystem::remove(backup);
        repository.replace(marked("imported"), backup);
        EXPECT_EQ(std::filesystem::read_symlink(file()), link);
        EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(linked))), "imported");
        EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(backup))), "saved");
        // Nothing but the files themselves is left in either folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), {}), 1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);
    }
}

} // namespace

} // namespace ConfigurationRepositoryFileKindsTests

#include "FileFixture.h"
#include "ObservedCoordination.h"

#include "Base/Uuid.h"
#include "Platform/Fakes/FakeFileCoordination.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"
#include "SimDesktop/Protocol/CloudDevice.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using Quenlar::ConfigurationDocument;
using Quenlar::ConfigurationRepository;
using QuenlarRuntimeTests::FileFixture;

constexpr const char *changedOutside = "配置已被其它设备或程序修改，请重新加载后再编辑。";

class ConfigurationRepositoryTest : public ::testing::Test, public FileFixture {
protected:
    ConfigurationRepository repository{coordination(), file()};
};

// The optimistic write against every state of the file and of what the repository knows.
TEST_F(ConfigurationRepositoryTest, WritesOnlyOverTheBytesItKnows) {
    struct Case {
        const char *name;
        bool fileBefore;     // a file stands there before the repository learns anything
        bool learn;          // the repository reads it (or writes one) first
        const char *outside; // then an outside change: nullptr none, "" delete, else new bytes
        bool writes;
    };
    const Case cases[] = {
        {"missing, never seen", false, false, nullptr, true},
        {"missing, seen and deleted outside", true, true, "", false},
        {"present, never seen", true, false, nullptr, false},
        {"present, same bytes", true, true, nullptr, true},
        {"present, changed outside", true, true, "{}", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        ConfigurationRepository subject(coordination(), file());
        if (c.fileBefore)
            writeFile(file(), marked("before").encoded());
        if (c.learn)
            subject.read();
        if (c.outside && !*c.outside)
            std::filesystem::remove(file());
        else if (c.outside)
            writeFile(file(), c.outside);
        const auto before = std::filesystem::exists(file()) ? readFile(file()) : "<none>";
        const auto revision = subject.revision();
        const auto failure = failureOf([&] { subject.write(marked("new")); });
        if (c.writes) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(readFile(file()), marked("new").encoded());
            EXPECT_TRUE(subject.isCurrent(readFile(file())));
            EXPECT_EQ(subject.revision(), revision + 1);
        } else {
            EXPECT_EQ(failure, changedOutside);
            EXPECT_EQ(std::filesystem::exists(file()) ? readFile(file()) : "<none>", before);
            EXPECT_EQ(subject.revision(), revision);
        }
    }
}

TEST_F(ConfigurationRepositoryTest, ReplaceKeepsTheOldFileAsABackupAndOnlyWhenThereIsOne) {
    const auto backup = root() / "backups" / "before.json";
    repository.replace(marked("first"), backup);
    EXPECT_FALSE(std::filesystem::exists(backup));
    writeFile(file(), "outside");
    repository.replace(marked("second"), backup);
    EXPECT_EQ(readFile(backup), "outside");
    EXPECT_EQ(readFile(file()), marked("second").encoded());
    EXPECT_EQ(repository.revision(), 2);
    // A backup that cannot be written leaves the file untouched.
    EXPECT_NE(failureOf([&] { repository.replace(marked("third"), backup); }), "");
    EXPECT_EQ(readFile(file()), marked("second").encoded());
    EXPECT_EQ(repository.revision(), 2);
}

// A file over the cap is set aside into the backups whole, never copied. Where no link can take it
// there (the backups on another file system) nothing changes and the message says what to do; a
// write that fails after the link leaves the file alone and no backup.
TEST_F(ConfigurationRepositoryTest, AFileOverTheCapStaysWhereItIsUnlessItCanBeMovedAside) {
    writeFile(file(), std::string(ConfigurationDocument::sizeCap + 1, ' '));
    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    const auto unmoved = [&] {
        struct stat now {};
        return ::stat(file().c_str(), &now) == 0 && now.st_ino == before.st_ino &&
               now.st_size == before.st_size && repository.revision() == 0;
    };

    const std::filesystem::path shared = "/dev/shm";
    struct stat elsewhere {};
    if (::stat(shared.c_str(), &elsewhere) == 0 && elsewhere.st_dev != before.st_dev) {
        const auto backups = shared / ("tavrin-backups-" + Base::Uuid::random().string());
        EXPECT_EQ(failureOf([&] { repository.replace(marked("new"), backups / "before.json"); }),
                  "现有配置文件超过 5 MB，无法移入备份文件夹（不能在不同的磁盘之间移动），已保留原文件。"
                  "请先将它移出配置目录，再重试。");
        EXPECT_TRUE(unmoved());
        EXPECT_FALSE(std::filesystem::exists(backups / "before.json"));
        std::filesystem::remove_all(backups);
    }

    const auto backup = root() / "backups" / "before.json";
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = failureOf([&] { repository.replace(marked("new"), backup); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(failure, "");
    EXPECT_TRUE(unmoved());
    EXPECT_FALSE(std::filesystem::exists(backup));
}

// The document written in place of a file set aside is read by whom the old one was: its mode is
// the old file's, not the default of a new file.
TEST_F(ConfigurationRepositoryTest, TheFileWrittenInPlaceOfOneSetAsideKeepsItsMode) {
    for (const unsigned mode : {0600u, 0660u, 0604u}) {
        SCOPED_TRACE(mode);
        const auto backup = root() / "backups" / ("before-" + std::to_string(mode) + ".json");
        std::filesystem::remove(file());
        TestSupport::writeFile(file(), std::string(ConfigurationDocument::sizeCap + 1, ' '), mode);
        ASSERT_EQ(::chmod(file().c_str(), mode), 0) << "the umask takes no part";
        repository.replace(marked("new"), backup);
        struct stat written {};
        ASSERT_EQ(::stat(file().c_str(), &written), 0);
        EXPECT_EQ(written.st_mode & 07777, mode);
        EXPECT_EQ(readFile(file()), marked("new").encoded());
        EXPECT_EQ(std::filesystem::file_size(backup), ConfigurationDocument::sizeCap + 1);
    }
}

TEST_F(ConfigurationRepositoryTest, SizeIsJudgedBeforeReading) {
    const auto other = folder() / "big.json";
    writeFile(other, std::string(ConfigurationDocument::sizeCap, ' '));
    EXPECT_EQ(ConfigurationRepository::readData(coordination(), other).size(),
              ConfigurationDocument::sizeCap);
    writeFile(other, std::string(ConfigurationDocument::sizeCap + 1, ' '));
    EXPECT_EQ(failureOf([&] { ConfigurationRepository::readData(coordination(), other); }),
              "配置文件超过 5 MB。");
    // A file swapped for a huge one after the read is a conflict for the next write; it is not read.
    writeFile(file(), marked("known").encoded());
    repository.read();
    std::filesystem::rename(other, file());
    EXPECT_EQ(failureOf([&] { repository.write(marked("new")); }), changedOutside);
}

TEST_F(ConfigurationRepositoryTest, ConflictVersionsRefuseAValidFile) {
    writeFile(file(), marked("mine").encoded());
    SimDesktop::CloudDevice::addConflictVersion(root(), file(), marked("theirs").encoded());
    EXPECT_EQ(failureOf([&] { repository.read(); }), "iCloud 配置存在冲突版本，请在访达中处理后重新加载。");
    EXPECT_EQ(repository.revision(), 0);
    SimDesktop::CloudDevice::resolveConflicts(root(), file());
    EXPECT_EQ(markOf(repository.read()), "mine");
}

TEST_F(ConfigurationRepositoryTest, RevisionCountsSuccessesOnly) {
    EXPECT_FALSE(repository.isCurrent(""));
    EXPECT_NE(failureOf([&] { repository.read(); }), ""); // missing
    writeFile(file(), "not json");
    EXPECT_NE(failureOf([&] { repository.read(); }), "");
    EXPECT_NE(failureOf([&] { repository.adopt("{}"); }), "");
    EXPECT_EQ(repository.revision(), 0);
    EXPECT_FALSE(repository.isCurrent("not json"));
    const auto bytes = marked("a").encoded();
    EXPECT_EQ(markOf(repository.adopt(bytes)), "a");
    EXPECT_TRUE(repository.isCurrent(bytes));
    EXPECT_TRUE(repository.changed());
    writeFile(file(), bytes);
    EXPECT_FALSE(repository.changed());
    repository.read();
    repository.write(marked("b"));
    EXPECT_EQ(repository.revision(), 3);
}

TEST_F(ConfigurationRepositoryTest, ValidReadWaitsForAHalfWrittenFile) {
    const auto bytes = marked("whole").encoded();
    writeFile(file(), bytes.substr(0, bytes.size() / 2));
    // The other writer ends while the reader pauses after its second attempt.
    QuenlarRuntimeTests::ObservedCoordination observed(coordination());
    int reads = 0;
    observed.afterRead = [&] {
        if (++reads == 2)
            writeFile(file(), bytes);
    };
    EXPECT_EQ(ConfigurationRepository::readValidData(observed, file()), bytes);
    EXPECT_EQ(reads, 3);

    writeFile(file(), "{");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(failureOf([&] { ConfigurationRepository::readValidData(coordination(), file()); }), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    std::stop_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request_stop();
    });
    EXPECT_THROW(ConfigurationRepository::readValidData(coordination(), file(), stop.get_token()),
                 Base::Cancellation);
    canceller.join();
}

TEST_F(ConfigurationRepositoryTest, WriteSweepsTemporariesOfKilledWriters) {
    const auto stale = folder() / ".tavrin.json.0F3C0D8E-1111-4222-8333-944445555666.tmp";
    const auto foreign = folder() / ".other.json.0F3C0D8E-1111-4222-8333-944445555666.tmp";
    writeFile(stale, "{\"half");
    writeFile(foreign, "x");
    repository.write(marked("a"));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(foreign));
}

// What the coordination service itself can do to a read or write.
TEST(ConfigurationRepositoryCoordination, AccessorsNotRunAndServiceFailures) {
    FileFixture files;
    PlatformFakes::FakeFileCoordination coordination;
    ConfigurationRepository repository(coordination, files.file());
    coordination.setSkipsAccessors(true);
    EXPECT_EQ(FileFixture::failureOf([&] { repository.read(); }), "无法读取配置目录。");
    EXPECT_EQ(FileFixture::failureOf([&] { repository.write(FileFixture::marked("a")); }),
              "无法写入配置目录。");
    EXPECT_EQ(FileFixture::failureOf(
                  [&] { repository.replace(FileFixture::marked("a"), files.root() / "b.json"); }),
              "无法替换配置文件。");
    coordination.setSkipsAccessors(false);
    coordination.failNext("service down");
    EXPECT_EQ(FileFixture::failureOf([&] { repository.write(FileFixture::marked("a")); }), "service down");
    EXPECT_EQ(repository.revision(), 0);
    EXPECT_FALSE(std::filesystem::exists(files.file()));
}

} // namespace

namespace {

// A name the system cannot look at (here a link to itself) is not "missing": nothing replaces it.
// A link loop, and a link whose target is missing: neither is "no file".
TEST_F(ConfigurationRepositoryTest, AFileThatCannotBeLookedAtIsNeverWrittenOver) {
    for (const char *target : {"tavrin.json", "elsewhere.json"}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(file());
        std::filesystem::create_symlink(target, file());
        EXPECT_NE(failureOf([&] { repository.write(marked("new")); }), "");
        EXPECT_EQ(std::filesystem::read_symlink(file()), target);
        EXPECT_FALSE(std::filesystem::exists(file().parent_path() / "elsewhere.json"));
        EXPECT_EQ(repository.revision(), 0);
    }
}

} // namespace

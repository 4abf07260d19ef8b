#include "ProgramSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace OversizedFileTests {

namespace {

using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;

constexpr const char *notLoaded =
    "配置未加载，输入处理已暂停。请到「设置 → 配置与同步」重新加载或导入有效配置。";

class OversizedFile : public ProgramSession {
protected:
    fs::path document() const { return dataFolder() / "tavrin.json"; }
    // The backups whose names start with `prefix`.
    std::vector<fs::path> backupsNamed(const std::string &prefix) const {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator entry(dataFolder() / "Configuration Backups", error), end;
             !error && entry != end; entry.increment(error))
            if (entry->path().filename().string().starts_with(prefix))
                found.push_back(entry->path());
        return found;
    }
    static bool scrollsReversed(const fs::path &file) {
        try {
            return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(file)).input.reverseVertical;
        } catch (const std::exception &) {
            return false;
        }
    }
};

// A program started over a configuration file of 6 MB cannot load it and pauses input; importing a
// good document through the settings page is the way back: the file is kept whole among the
// backups, the import is written and applied, and input runs again.
TEST_F(OversizedFile, AnImportKeepsTheFileWholeAndTheProgramLoadsAgain) {
    std::string oversized(6'000'000, ' ');
    for (std::size_t i = 0; i < oversized.size(); ++i)
        oversized[i] = static_cast<char>('a' + i % 26);
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(document(), oversized);

    auto &program = startAndWait();
    TestSupport::ProgramControls controls(session(), program.pid());
    ASSERT_TRUE(controls.waitFor("window.error", programTimeout));
    EXPECT_TRUE(waitFor([&] { return controls.value("window.error") == notLoaded; }, programTimeout))
        << controls.value("window.error");
    // Until the folder answered, input ran on what the program loaded itself.
    EXPECT_TRUE(waitFor([&] { return !capsRemapped(); }, programTimeout));
    EXPECT_EQ(controls.value("window.error"), notLoaded) << "giving the mapping back keeps the message";

    ASSERT_EQ(controls.press("sidebar.settings"), 0);
    ASSERT_TRUE(controls.waitFor("config.import", programTimeout));
    Quenlar::ConfigurationDocument good;
    good.input.reverseVertical = true;
    const fs::path chosen = home() / "good.json";
    Base::Files::writeAtomically(chosen, good.encoded());
    control({"panel", "answer", "open", chosen.string()});
    control({"panel", "answer", "alert", "0"}); // "使用配置"
    EXPECT_EQ(controls.press("config.import"), 0);

    ASSERT_TRUE(waitFor([&] { return scrollsReversed(document()); }, programTimeout))
        << controls.value("window.error");
    EXPECT_TRUE(waitFor([&] { return controls.value("window.error").empty(); }, programTimeout,
                        std::chrono::milliseconds(50)))
        << controls.value("window.error");
    EXPECT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout)) << "input runs again";
    const auto kept = backupsNamed("before-import-file-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(Base::Files::readAll(kept[0]) == oversized) << "the 6 MB file, byte for byte";
    EXPECT_EQ(backupsNamed("").size(), 1u) << "no document was loaded to back up";

    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program)) << program.standardError();
}

} // namespace

} // namespace OversizedFileTests

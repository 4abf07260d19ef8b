/*
 * Tests how CapsRemapper turns Caps Lock into left Control through hidutil and later gives the
 * user's own mapping back. Switching on records the user's Caps Lock entries in a journal file,
 * and switching off or recovering replays that journal and deletes it. Most tests run against a
 * scripted tool that keeps the mapping in memory, so they can compare the mapping, the calls made
 * and the journal on disk. CapsRequests is tested on top as the queue that runs switches one after
 * another. The last tests go through the fake desktop's tool runner instead, to check the error
 * texts.
 */
#include "Tavrin/Keyboard/CapsRemapper.h"
#include "Tavrin/Keyboard/CapsRequests.h"

#include "Base/Files.h"
#include "Base/SystemErrorText.h"
#include "Base/Uuid.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Support/FinishTask.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTimer>
#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Tavrin::CapsRemapper;
using TestSupport::failureOf;
using TestSupport::finish;
using Mapping = CapsRemapper::Mapping;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

constexpr std::uint64_t caps = CapsRemapper::capsLock;
constexpr std::uint64_t control = CapsRemapper::leftControl;
// The journals below hold these numbers in decimal: 0x700000029 is 7 × 2^32 + 41 = 30064771113,
// and Caps Lock is 30064771129.
constexpr std::uint64_t escape = 0x700000029;
constexpr std::uint64_t f18 = 0x70000006D;

// Source first, then destination. Both are plain integers, so swapped arguments still compile and
// describe the opposite mapping.
LunketCore::HIDMappingOutput::Entry entry(std::uint64_t source, std::uint64_t destination) {
    return {{"HIDKeyboardModifierMappingSrc", source}, {"HIDKeyboardModifierMappingDst", destination}};
}

// The system's key mapping behind a scripted `hidutil`: it prints the mapping as the tool does
// and takes a `--set` (unless told to ignore it); `garbage` answers that many reads with nonsense.
struct ScriptedHidutil {
    Mapping mapping;
    int garbage = 0;
    bool ignoreSets = false;
    // Keeps only the verb of a call, "--get" or "--set", which is enough to show whether a step
    // wrote anything.
    std::vector<std::string> calls;

    // Takes the arguments by value, so they live in the coroutine's own frame. It awaits nothing,
    // and the test that needs a run in flight has to add its own delay.
    QCoro::Task<std::string> run(std::vector<std::string> arguments) {
        // Recorded before anything is decided, so a set that is ignored is counted as well.
        calls.push_back(arguments.at(1));
        if (arguments.at(1) == "--set") {
            // An ignored set gives the same empty answer as one that was taken, so the output
            // alone cannot tell the two apart.
            if (!ignoreSets)
                mapping = nlohmann::json::parse(arguments.at(2)).at("UserKeyMapping").get<Mapping>();
            co_return "";
        }
        // Counts down once for each spoiled read. With garbage = 1 the first read returns nonsense
        // and leaves 0, and the next read is answered properly.
        if (garbage > 0 && garbage--)
            co_return "((( not a property list";
        // An empty mapping is printed as this word and not as an empty list, and the remapper has
        // to read it as no entries.
        if (mapping.empty())
            co_return "(null)";
        std::string out = "(\n";
        for (const auto &e : mapping)
            out += "    {\n        HIDKeyboardModifierMappingDst = " +
                   std::to_string(e.at("HIDKeyboardModifierMappingDst")) +
                   ";\n        HIDKeyboardModifierMappingSrc = " +
                   std::to_string(e.at("HIDKeyboardModifierMappingSrc")) + ";\n    },\n";
        co_return out + ")";
    }
};

class CapsRemapperTest : public ::testing::Test {
protected:
    PlatformFakes::FakeDesktop desktop;
    ScriptedHidutil hidutil;
    std::filesystem::path folder = desktop.paths().applicationSupport() / "Tavrin";
    // Declared last because it uses the members above, which also means it is destroyed before
    // them. The lambda reaches hidutil through this on each call, so a test can change the script
    // at any time.
    CapsRemapper remapper{desktop, folder,
                          [this](std::vector<std::string> a) { return hidutil.run(std::move(a)); }};

    // Read from disk on each call. The comparison is between JSON values, so key order and spacing
    // do not matter.
    nlohmann::json journal() const { return nlohmann::json::parse(Base::Files::readAll(remapper.journal())); }
    void writeJournal(const std::string &text) {
        // The remapper may not have created its folder yet when a test plants a journal.
        std::filesystem::create_directories(folder);
        Base::Files::writeAtomically(remapper.journal(), text);
    }
};

TEST_F(CapsRemapperTest, OnJournalsTheUsersCapsEntriesAndOffPutsThemBackExactly) {
    // One entry has nothing to do with Caps Lock. It must keep its place and value through both
    // switches and must not appear in the journal.
    hidutil.mapping = {entry(escape, f18), entry(caps, escape)};
    finish(remapper.setEnabled(true));
    EXPECT_TRUE(remapper.active());
    EXPECT_EQ(hidutil.mapping, (Mapping{entry(escape, f18), entry(caps, control)}));
    EXPECT_EQ(journal(), nlohmann::json::parse(R"([{"HIDKeyboardModifierMappingDst":30064771113,
                                                   "HIDKeyboardModifierMappingSrc":30064771129}])"));
    finish(remapper.setEnabled(false));
    // The order of the entries is compared as well, so the Caps Lock entry has to be back where it
    // was.
    EXPECT_EQ(hidutil.mapping, (Mapping{entry(escape, f18), entry(caps, escape)}));
    EXPECT_FALSE(std::filesystem::exists(remapper.journal()));
    EXPECT_FALSE(remapper.active());
}

TEST_F(CapsRemapperTest, AUserWithoutAMappingGetsAnEmptyJournalAndNoCapsEntryBack) {
    finish(remapper.setEnabled(true));
    // An empty journal still has a meaning: the remap is on and the user had no Caps Lock entry.
    // Switching off then removes the remap and puts nothing in its place.
    EXPECT_EQ(journal(), nlohmann::json::array());
    finish(remapper.setEnabled(false));
    EXPECT_TRUE(hidutil.mapping.empty());
}

TEST_F(CapsRemapperTest, SwitchingOnTwiceReadsOnceAndWritesNothing) {
    finish(remapper.setEnabled(true));
    hidutil.calls.clear();
    finish(remapper.setEnabled(true));
    // The single read shows that the remap is already there, so there is no set and no second
    // journal.
    EXPECT_THAT(hidutil.calls, ElementsAre("--get"));
}

// Switches that arrive while one runs replace each other: a burst ends in the last one's state
// after two runs, and waiting drops the switch that has not started.
TEST_F(CapsRemapperTest, RequestsRunOneAtATimeAndTheLastWaitingOneWins) {
    // Every tool run takes a turn of the event loop, so a run is in flight while more requests come.
    CapsRemapper slow{desktop, folder, [this](std::vector<std::string> a) -> QCoro::Task<std::string> {
                          co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                          // After the sleep, this is read from the lambda object again, so that
                          // object has to outlive the run.
                          co_return co_await hidutil.run(std::move(a));
                      }};
    std::vector<bool> runs;
    // Declared after slow and runs, so it is destroyed before the two objects it uses.
    Tavrin::CapsRequests requests(slow, {.onRun = [&](bool enabled, std::optional<std::string> failure) {
                                      // The message is evaluated only when the expectation fails,
                                      // which means failure holds a value whenever it is
                                      // dereferenced.
                                      EXPECT_FALSE(failure) << *failure;
                                      runs.push_back(enabled);
                                  }});
    // The first true starts at once. The false waits and is replaced by the second true before it
    // can start, so the runs are true, true.
    requests.request(true);
    requests.request(false);
    requests.request(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !requests.running(); }));
    EXPECT_THAT(runs, ElementsAre(true, true));
    EXPECT_EQ(hidutil.mapping, (Mapping{entry(caps, control)}));

    runs.clear();
    // The false starts and the true waits behind it. wait() drops the waiting one and lets the
    // running one finish, so the remap ends up off.
    requests.request(false);
    requests.request(true);
    requests.wait();
    EXPECT_FALSE(requests.running());
    EXPECT_THAT(runs, ElementsAre(false));
    EXPECT_TRUE(hidutil.mapping.empty());
}

TEST_F(CapsRemapperTest, AJournalLeftByACrashIsReplayedAndNeverOverwritten) {
    writeJournal(
        R"([{"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":30064771113}])");
    // The remap is still in place from the earlier run. Journaling this state as the user's own
    // would lose the Escape mapping for good.
    hidutil.mapping = {entry(caps, control)};
    finish(remapper.setEnabled(true));
    EXPECT_EQ(journal().at(0).at("HIDKeyboardModifierMappingDst"), escape) << "the first journal stays";
    finish(remapper.recover());
    EXPECT_EQ(hidutil.mapping, (Mapping{entry(caps, escape)}));
    EXPECT_FALSE(std::filesystem::exists(remapper.journal()));
}

TEST_F(CapsRemapperTest, AJournalWhoseRemapIsGoneIsDeletedWithoutWriting) {
    writeJournal("[]");
    hidutil.mapping = {entry(caps, f18)}; // the user changed Caps Lock meanwhile
    // Caps Lock no longer goes to Control, so there is nothing of the program's to undo. A replay
    // would overwrite the user's newer choice.
    finish(remapper.recover());
    EXPECT_THAT(hidutil.calls, ElementsAre("--get"));
    EXPECT_FALSE(std::filesystem::exists(remapper.journal()));
}

// A journal write killed before its rename leaves its temporary file; the next start's recovery
// sweeps it whether or not a journal stands, and a file of the user's with a like name stays.
TEST_F(CapsRemapperTest, TheStartSweepsTheTemporariesOfKilledJournalWrites) {
    for (const bool journalStands : {false, true}) {
        SCOPED_TRACE(journalStands ? "with a journal" : "without a journal");
        std::filesystem::create_directories(folder);
        if (journalStands)
            writeJournal("[]");
        // The two names differ only in the middle part. The sweep takes the one with a UUID there
        // and leaves the one that says "notes".
        const auto killed = folder / (".caps-recovery.json." + Base::Uuid::random().string() + ".tmp");
        const auto users = folder / ".caps-recovery.json.notes.tmp";
        TestSupport::writeFile(killed, "[");
        TestSupport::writeFile(users, "mine");
        finish(remapper.recover());
        EXPECT_FALSE(std::filesystem::exists(killed));
        EXPECT_TRUE(std::filesystem::exists(users));
        EXPECT_FALSE(std::filesystem::exists(remapper.journal()));
        // Removed so that the second round starts from the same folder as the first.
        std::filesystem::remove(users);
    }
}

// A second remapper on the same folder (another copy of the program) neither switches nor
// recovers while the first lives; once the first is gone, even without giving the mapping back (a
// killed copy), the second takes over its journal.
TEST_F(CapsRemapperTest, OnlyOneRemapperAtATimeTouchesTheMappingAndItsJournal) {
    const auto tool = [this](std::vector<std::string> a) { return hidutil.run(std::move(a)); };
    hidutil.mapping = {entry(caps, escape)};
    // The fixture's own remapper sits on this folder too, but here it only supplies the journal's
    // path. The folder is held by a remapper that has worked on it, not by one that merely exists.
    auto first = std::make_unique<CapsRemapper>(desktop, folder, tool);
    finish(first->setEnabled(true));
    const auto journalBefore = journal();
    hidutil.calls.clear();
    CapsRemapper second(desktop, folder, tool);
    // These three calls return without an error. The second remapper simply does nothing, and does
    // not even read the mapping.
    finish(second.recover());
    finish(second.setEnabled(false));
    finish(second.setEnabled(true));
    EXPECT_FALSE(second.active());
    EXPECT_TRUE(hidutil.calls.empty());
    EXPECT_EQ(hidutil.mapping, (Mapping{entry(caps, control)}));
    EXPECT_EQ(journal(), journalBefore);

    // Destroyed without switching off, so the remap and its journal both stay behind, as after a
    // killed program.
    first.reset();
    finish(second.recover());
    EXPECT_EQ(hidutil.mapping, (Mapping{entry(caps, escape)}));
    EXPECT_FALSE(std::filesystem::exists(second.journal()));
}

// Only Caps Lock entries are ever journaled; a journal with anything else is refused, not applied,
// also a good journal with bytes after it.
TEST_F(CapsRemapperTest, AJournalHoldingOtherKeysIsRefused) {
    using namespace std::string_literals;
    const std::string capsOnly =
        R"([{"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":30064771113}])";
    // The rows are another key, an extra field, an object instead of a list, text that is not
    // JSON, and a good journal with something after it. The s suffix keeps the zero bytes: as a
    // plain literal, "\0garbage" would append nothing, and the row would test a valid journal.
    for (const std::string &text :
         {R"([{"HIDKeyboardModifierMappingSrc":30064771113,"HIDKeyboardModifierMappingDst":30064771181}])"s,
          R"([{"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":1,"x":2}])"s,
          R"({"UserKeyMapping":[]})"s, "not json"s, capsOnly + "\0garbage"s, capsOnly + "\0"s,
          capsOnly + " []"s}) {
        SCOPED_TRACE(text);
        writeJournal(text);
        // The remap is in place, so a recovery that accepted the journal would have something to
        // write. The empty call list shows that the journal is checked before the tool is run at
        // all.
        hidutil.mapping = {entry(caps, control)};
        hidutil.calls.clear();
        EXPECT_EQ(failureOf(remapper.recover()), "Caps Lock 恢复记录无效，未作更改。");
        EXPECT_TRUE(hidutil.calls.empty());
        EXPECT_TRUE(std::filesystem::exists(remapper.journal()));
    }
}

// A journal the program cannot use (not its own plain file, or no file at all) is refused in its
// own words before the mapping is touched, by the way back as by switching on, and stays.
TEST_F(CapsRemapperTest, AJournalItCannotUseIsRefusedInItsOwnWords) {
    const auto journal = remapper.journal();
    const auto elsewhere = folder.parent_path() / "theirs.json";
    struct Case {
        const char *name;
        std::function<void()> plant;
        std::string reason;
    };
    // The first three rows show that a link is refused whatever it points to: a usable journal,
    // itself or nothing. In the fourth the content is valid and only the mode 0622 is at fault, as
    // it lets group and others write. The folder gives the system's own error text.
    const std::vector<Case> cases{
        {"a link to a journal",
         [&] {
             TestSupport::writeFile(elsewhere, "[]");
             std::filesystem::create_symlink(elsewhere, journal);
         },
         "它是一个链接"},
        {"a link loop", [&] { std::filesystem::create_symlink(journal, journal); }, "它是一个链接"},
        {"a link to nothing", [&] { std::filesystem::create_symlink(folder / "gone.json", journal); },
         "它是一个链接"},
        {"writable by others", [&] { TestSupport::writeFile(journal, "[]", 0622); }, "其他用户可以写入它"},
        {"a folder", [&] { std::filesystem::create_directory(journal); },
         Base::SystemErrorText::ofErrno(EISDIR)},
    };
    // Functions and not tasks, since a task runs once and each way is needed again for the next
    // case.
    const std::vector<std::pair<const char *, std::function<QCoro::Task<void>()>>> ways{
        {"recover", [&] { return remapper.recover(); }},
        {"switching on", [&] { return remapper.setEnabled(true); }}};
    std::filesystem::create_directories(folder);
    for (const auto &c : cases)
        for (const auto &[way, run] : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way);
            // Clears what the previous round planted. On a link, remove_all deletes the link
            // itself and not the file it points to.
            std::filesystem::remove_all(journal);
            c.plant();
            hidutil.mapping = {entry(caps, control)};
            hidutil.calls.clear();
            EXPECT_EQ(failureOf(run()), "无法读取文件“" + journal.string() + "”：" + c.reason);
            // A read is allowed here, a write is not.
            EXPECT_THAT(hidutil.calls, Not(Contains("--set")));
            // exists() follows links and is false for a link to nothing, so the link itself is
            // asked about first.
            EXPECT_TRUE(std::filesystem::is_symlink(journal) || std::filesystem::exists(journal));
        }
}

TEST_F(CapsRemapperTest, AnUnparsableReadIsRetriedOnce) {
    // One bad answer is covered by the second attempt, which finds an empty mapping. With two bad
    // answers both attempts fail and the error comes out.
    hidutil.garbage = 1;
    EXPECT_TRUE(finish(remapper.read()).empty());
    hidutil.garbage = 2;
    // read() returns a mapping, so this wrapper awaits it and drops the value to give a task
    // without a result. The remapper is passed as a parameter, and the lambda captures nothing.
    EXPECT_EQ(failureOf([](CapsRemapper &r) -> QCoro::Task<void> { co_await r.read(); }(remapper)),
              "无法解析系统按键映射，未作更改。请稍后重试。");
}

TEST_F(CapsRemapperTest, AMappingTheSystemDidNotTakeIsReportedAndTheJournalReplayed) {
    hidutil.mapping = {entry(caps, escape)};
    // The tool reports no problem in this mode, so the failure has to come from the mapping itself
    // not having changed.
    hidutil.ignoreSets = true;
    EXPECT_EQ(failureOf(remapper.setEnabled(true)), "系统未接受 Caps Lock 映射。");
    EXPECT_FALSE(remapper.active());
    EXPECT_FALSE(std::filesystem::exists(remapper.journal())) << "the remap never took: nothing to give back";
}

struct ToolCase {
    std::string name;
    Platform::ToolResult result;
    std::string failure;
};

void PrintTo(const ToolCase &c, std::ostream *os) {
    *os << c.name;
}

// Does not use the fixture above, so no scripted function is passed in and the tool's result
// passes through the remapper's real error handling.
class ToolFailures : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolFailures, GiveTheirErrors) {
    PlatformFakes::FakeDesktop desktop;
    desktop.tools().script("/usr/bin/hidutil", GetParam().result);
    CapsRemapper remapper(desktop, desktop.paths().applicationSupport());
    try {
        finish(remapper.read());
        // Reached only when read() returns normally. Without it, a missing error would let the
        // test pass.
        FAIL() << "no failure";
    } catch (const Base::Error &error) {
        EXPECT_EQ(error.domain(), "Tavrin.Caps");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), GetParam().failure);
    }
}

// The timeout is a flag of its own, so a hang is recognised by it and not by the exit status.
Platform::ToolResult toolResult(int status, std::string out, std::string err, bool timedOut = false) {
    Platform::ToolResult r;
    r.exitStatus = status;
    r.standardOutput = std::move(out);
    r.standardError = std::move(err);
    r.timedOut = timedOut;
    return r;
}

// Standard error is preferred, and standard output is used when it is empty. The byte 0xFF is not
// valid UTF-8 and becomes the replacement character EF BF BD. The flood is 1 << 20 = 1048576
// characters long and is cut to messageLimit with an ellipsis after it. A timeout has its own
// text, since both outputs are empty there.
INSTANTIATE_TEST_SUITE_P(
    CapsRemapper, ToolFailures,
    ::testing::Values(ToolCase{"standard error first", toolResult(1, "out", "bad\xff"),
                               "系统按键映射失败：bad\xEF\xBF\xBD"},
                      ToolCase{"standard output when standard error is empty", toolResult(2, "out", ""),
                               "系统按键映射失败：out"},
                      ToolCase{"a flood is clipped", toolResult(1, "", std::string(1 << 20, 'x')),
                               "系统按键映射失败：" + std::string(CapsRemapper::messageLimit, 'x') + "…"},
                      ToolCase{"a hang ended by the bound", toolResult(-1, "", "", true),
                               "系统按键映射失败：hidutil 在 5 秒内没有结束，已被终止。"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

} // namespace

#include "PanelSession.h"

#include "Support/ListingHold.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace BigFolderPanelE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int bigFolder = 20'000;

long long milliseconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The export and import panels entering a folder of twenty thousand documents, as a person does
// by Accessibility (the row, then 存储 / 打开) and by Return, while ⌃H is typed at the Finder: the
// program's main thread, where the keyboard tap's callback runs, answers as it does for a folder
// of three, so the rule remaps the key and the desktop never switches the tap off.
class BigFolderPanel : public PanelSession {
protected:
    void SetUp() override {
        PanelSession::SetUp();
        fill(home() / "small", 3);
        fill(home() / "big", bigFolder);
        fill(home() / "held", 3);
        // The program reads folders through the listing interposer, so a test may hold one.
        startWithTheArrowRule({{"LD_PRELOAD", LISTING_INTERPOSER}});
    }

    // `count` empty documents, made directly: a folder of this size is made in a moment.
    static void fill(const fs::path &folder, int count) {
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            const std::string name = (folder / ("文稿 " + std::to_string(i) + ".json")).string();
            ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
    }

    // Whether the panel's path line names the home folder's `folder`.
    bool names(const std::string &folder) {
        const std::string path = "/" + (home() / folder).lexically_relative(root()).string();
        return !controls()
                    .findAll([&](const Json &n) {
                        return n.value("role", "") == "AXStaticText" && n.value("value", Json()) == path;
                    })
                    .empty();
    }
    // Whether the panel shows the home folder's `folder` with its first document listed.
    bool shows(const std::string &folder) {
        return waitFor([&] { return titled("AXRow", "文稿 0.json").has_value() && names(folder); },
                       programTimeout);
    }
    bool showsHome() {
        return waitFor([&] { return titled("AXRow", "big").has_value(); }, programTimeout);
    }

    // The folder entered by `enter` (the panel in front) while ⌃H is typed at the Finder: the
    // longest the main thread took to answer a read meanwhile, or at rest just before. Expects the
    // key to have reached the Finder remapped, and the panel back in front at the home folder.
    Clock::duration enterWhileTyping(const std::string &folder, const std::function<void()> &enter) {
        int reads = 0;
        const auto rest = longestRead([&] { return ++reads >= 5; });
        std::atomic<bool> entered = false;
        Clock::duration entering{};
        std::thread watch([&] { entering = longestRead([&] { return entered.load(); }); });
        enter();
        expectTheKeyRemapped(folder);
        const bool shown = shows(folder);
        entered = true;
        watch.join();
        EXPECT_TRUE(shown) << folder << " "
                           << controls()
                                  .findAll([](const Json &n) {
                                      return n.value("role", "") == "AXStaticText" ||
                                             n.value("selected", false);
                                  })
                                  .dump()
                           << " focus " << controls().focusedControl().value_or(Json()).dump() << " home "
                           << [&] {
                                  std::string names;
                                  for (const auto &e : fs::directory_iterator(home()))
                                      names += e.path().filename().string() + "|";
                                  return names;
                              }();
        bringTheProgram();
        EXPECT_TRUE(pressIn("AXButton", "上一级"));
        EXPECT_TRUE(showsHome());
        return std::max(entering, rest);
    }

    // In the panel `opening` opens (its default button `button`), the home's `folder` entered by
    // Accessibility; held by `hold` when given, until its reading waits there.
    void enterInAPanel(const std::string &opening, const std::string &button, const std::string &folder,
                       TestSupport::ListingHold *hold) {
        bringTheProgram();
        ASSERT_TRUE(controls().waitFor(opening));
        ASSERT_EQ(controls().press(opening), 0);
        ASSERT_TRUE(showsHome());
        ASSERT_TRUE(pressIn("AXRow", folder));
        ASSERT_TRUE(pressIn("AXButton", button));
        ASSERT_TRUE(waitFor([&] { return names(folder); }, programTimeout));
        if (hold)
            ASSERT_TRUE(waitFor([&] { return hold->reached(); }, programTimeout));
        else
            ASSERT_TRUE(shows(folder));
    }

    // What a person does in a panel showing a folder, and how the test knows it was done.
    struct Answer {
        std::string what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    std::vector<Answer> answers(const std::string &opening) {
        const auto closed = [this] { return !titled("AXButton", "上一级"); };
        std::vector<Answer> all{
            {"取消", [this] { EXPECT_TRUE(pressIn("AXButton", "取消")); }, closed},
            {"Esc",
             [this] {
                 control({"key", "press", std::to_string(KeyCode::Escape)});
             },
             closed},
            {"上一级", [this] { EXPECT_TRUE(pressIn("AXButton", "上一级")); },
             [this] { return titled("AXRow", "big").has_value(); }},
        };
        if (opening == "config.export")
            all.push_back({"存储",
                           [this] {
                               std::optional<Json> name;
                               ASSERT_TRUE(waitFor(
                                   [&] { return (name = titled("AXTextField", "存储为")).has_value(); }));
                               EXPECT_EQ(controls().setOnNode(*name, "AXValue", "mine.json"), 0);
                               EXPECT_TRUE(pressIn("AXButton", "存储"));
                           },
                           // Into a folder not listed yet, the panel stores once it is: it says so.
                           [this, closed] { return closed() || says("正在等待“held”…"); }});
        return all;
    }

    // The longest the main thread took to answer a read while `answer` was given in the panel
    // `opening` opens, showing `folder` (held by `hold` when given), with ⌃H typed at the Finder
    // meanwhile: it arrives remapped. The panel is closed at the end.
    Clock::duration answering(const std::string &opening, const std::string &button, const Answer &answer,
                              const std::string &folder, TestSupport::ListingHold *hold) {
        enterInAPanel(opening, button, folder, hold);
        std::atomic<bool> answered = false;
        Clock::duration longest{};
        std::thread watch([&] { longest = longestRead([&] { return answered.load(); }); });
        answer.act();
        const bool done = waitFor(answer.done, programTimeout);
        answered = true;
        watch.join();
        EXPECT_TRUE(done) << answer.what;
        expectTheKeyRemapped(answer.what);
        bringTheProgram();
        if (titled("AXButton", "取消")) {
            EXPECT_TRUE(pressIn("AXButton", "取消"));
        }
        return longest;
    }

    // Each way out of a folder whose listing does not answer, in the panel `opening` opens: it
    // answers as on a folder of three, keys stay remapped, and the listing that comes later is
    // dropped unseen (the home's rows stay; the program still answers).
    void answerWhileTheListingIsHeld(const std::string &opening, const std::string &button) {
        // The floor is the longest of every answer's on the folder of three, all in this run: the
        // machine's load over the whole test, not at one moment.
        Clock::duration floor{};
        std::vector<std::pair<std::string, Clock::duration>> heldAnswers;
        for (const Answer &answer : answers(opening)) {
            floor = std::max(floor, answering(opening, button, answer, "small", nullptr));
            TestSupport::ListingHold hold(home() / "held");
            if (answer.what != "上一级") {
                heldAnswers.emplace_back(answer.what, answering(opening, button, answer, "held", &hold));
                hold.release();
                EXPECT_TRUE(waitFor([&] { return readers() == 0; }, programTimeout)) << answer.what;
                continue;
            }
            // Left open to see what comes of the late listing.
            enterInAPanel(opening, button, "held", &hold);
            answer.act();
            EXPECT_TRUE(waitFor(answer.done, programTimeout)) << "上一级 waited for the held folder";
            hold.release();
            EXPECT_TRUE(waitFor([&] { return readers() == 0; }, programTimeout));
            EXPECT_TRUE(titled("AXRow", "big").has_value());
            EXPECT_FALSE(titled("AXRow", "文稿 0.json").has_value()) << "the late listing was shown";
            EXPECT_TRUE(pressIn("AXButton", "取消"));
        }
        for (const auto &[what, held] : heldAnswers) {
            RecordProperty(opening + "." + what + ".ms", int(milliseconds(held)));
            EXPECT_LT(held, 5 * floor) << what << ": " << milliseconds(held) << " ms against "
                                       << milliseconds(floor) << " ms for a folder of three";
        }
        RecordProperty(opening + ".floor.ms", int(milliseconds(floor)));
        EXPECT_FALSE(tapWasDisabled());
    }

    // In the panel `opening` opens, whose default button is `button`: the 3-document folder entered
    // by Accessibility as the floor, then the big one by Accessibility and by Return.
    void enterTheBigFolder(const std::string &opening, const std::string &button) {
        bringTheProgram();
        ASSERT_TRUE(controls().waitFor(opening));
        ASSERT_EQ(controls().press(opening), 0);
        ASSERT_TRUE(showsHome());
        const auto byAccessibility = [&](const std::string &folder) {
            return [this, folder, button] {
                EXPECT_TRUE(pressIn("AXRow", folder));
                EXPECT_TRUE(pressIn("AXButton", button));
            };
        };
        const auto byReturn = [&](const std::string &folder) {
            return [this, folder] {
                EXPECT_TRUE(pressIn("AXRow", folder));
                EXPECT_TRUE(waitFor([&] {
                    const auto row = titled("AXRow", folder);
                    const auto focus = controls().focusedControl();
                    return row && row->value("selected", false) && focus &&
                           focus->value("role", "") == "AXList";
                })) << controls().focusedControl().value_or(Json()).dump();
                control({"key", "press", std::to_string(KeyCode::Return)});
                // A key goes to the application in front once every tap has passed it: the panel
                // takes its Return before the Finder is brought forward for ⌃H. The path line
                // changes at once; the folder's documents are read meanwhile.
                EXPECT_TRUE(waitFor([&] { return names(folder); }, programTimeout));
            };
        };
        // The floor is measured around the big folder's entries too: the machine's load over the
        // whole test, not before it.
        auto floor = std::max(enterWhileTyping("small", byAccessibility("small")),
                              enterWhileTyping("small", byReturn("small")));
        // Each big entry is the shorter of two: a hold the big folder causes shows in both, while a
        // loaded machine's pause falls on one at most.
        const auto pressed = std::min(enterWhileTyping("big", byAccessibility("big")),
                                      enterWhileTyping("big", byAccessibility("big")));
        const auto returned =
            std::min(enterWhileTyping("big", byReturn("big")), enterWhileTyping("big", byReturn("big")));
        floor = std::max(floor, enterWhileTyping("small", byAccessibility("small")));
        for (const auto &[way, entering] : {std::pair{"pressed", pressed}, std::pair{"Return", returned}}) {
            RecordProperty(opening + "." + way + ".ms", int(milliseconds(entering)));
            EXPECT_LT(entering, 5 * floor) << way << ": " << milliseconds(entering) << " ms against "
                                           << milliseconds(floor) << " ms for a folder of three";
        }
        RecordProperty(opening + ".floor.ms", int(milliseconds(floor)));
        EXPECT_FALSE(tapWasDisabled());
        EXPECT_TRUE(pressIn("AXButton", "取消"));
    }
};

TEST_F(BigFolderPanel, TheExportPanelEntersTwentyThousandDocumentsWithoutHoldingTheKeys) {
    enterTheBigFolder("config.export", "存储");
}

TEST_F(BigFolderPanel, TheImportPanelEntersTwentyThousandDocumentsWithoutHoldingTheKeys) {
    enterTheBigFolder("config.import", "打开");
}

TEST_F(BigFolderPanel, TheExportPanelAnswersAtOnceWhileAFolderIsHeld) {
    answerWhileTheListingIsHeld("config.export", "存储");
}

TEST_F(BigFolderPanel, TheImportPanelAnswersAtOnceWhileAFolderIsHeld) {
    answerWhileTheListingIsHeld("config.import", "打开");
}

// Quitting with a panel whose folder's listing does not answer: the program ends at once, the
// reading abandoned.
TEST_F(BigFolderPanel, QuittingWhileAFolderIsHeldEndsTheProgramAtOnce) {
    TestSupport::ListingHold hold(home() / "held");
    enterInAPanel("config.import", "打开", "held", &hold);
    const auto asked = Clock::now();
    control({"quit", std::to_string(program)});
    const auto status = running_->wait(programTimeout);
    const auto took = Clock::now() - asked;
    // Ended while the listing is still held: a program that waited for it would never end. How
    // long the end took is recorded (under a second on a quiet machine; a loaded one slows any exit).
    ASSERT_TRUE(status.has_value()) << "the program waited for the held reading";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    RecordProperty("quit.ms", int(milliseconds(took)));
}

} // namespace

} // namespace BigFolderPanelE2ETests

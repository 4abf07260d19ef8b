#include "Support/WaitFor.h"
#include "TestSession.h"

#include "SimDesktop/Protocol/Pasteboard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Every application hears each change's count; a read with the count a process knows leaves the
// text out, one with an older count carries it; a copy over the limit, sent or only named, empties
// the pasteboard.
TEST(Pasteboard, EveryWriteIsCountedAndToldAndAReadCarriesTheTextOnlyWhenItChanged) {
    TestSession s;
    auto copier = s.client(SimDesktop::Role::App, "com.test.copier");
    auto paster = s.client(SimDesktop::Role::App, "com.test.paster");
    std::mutex mutex;
    std::vector<std::uint64_t> told;
    paster->setNoticeHandler([&](const std::string &name, const Json &body) {
        if (name == SimDesktop::PasteboardChanged) {
            std::lock_guard lock(mutex);
            told.push_back(body.at("changeCount").get<std::uint64_t>());
        }
    });
    const auto toldLast = [&]() -> std::optional<std::uint64_t> {
        std::lock_guard lock(mutex);
        return told.empty() ? std::nullopt : std::optional(told.back());
    };

    std::optional<std::uint64_t> written;
    std::atomic<bool> answered = false;
    EXPECT_TRUE(copier->writePasteboard("剪贴", [&](std::optional<std::uint64_t> count) {
        written = count;
        answered = true;
    }));
    ASSERT_TRUE(waitFor([&] { return answered.load(); }));
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(waitFor([&] { return toldLast() == written; }));

    const auto fresh = paster->readPasteboard(std::nullopt, 2s);
    EXPECT_EQ(fresh.changeCount, *written);
    EXPECT_EQ(fresh.text, "剪贴");
    EXPECT_EQ(paster->readPasteboard(*written, 2s).text, std::nullopt) << "the paster knows it already";
    EXPECT_EQ(paster->readPasteboard(*written - 1, 2s).text, "剪贴");

    const auto tool = s.run({"pasteboard", "write", "工具"})["changeCount"].get<std::uint64_t>();
    EXPECT_EQ(tool, *written + 1);
    EXPECT_TRUE(waitFor([&] { return toldLast() == tool; }));
    EXPECT_EQ(copier->readPasteboard(*written, 2s).text, "工具");

    // A copy over the limit names its size instead of sending it, and the text before it is gone.
    answered = false;
    EXPECT_FALSE(copier->writePasteboard(std::string(SimDesktop::MaxPasteboardBytes + 1, 'x'),
                                         [&](std::optional<std::uint64_t>) { answered = true; }));
    ASSERT_TRUE(waitFor([&] { return answered.load(); }));
    const auto emptied = paster->readPasteboard(std::nullopt, 2s);
    EXPECT_EQ(emptied.changeCount, tool + 1);
    EXPECT_EQ(emptied.text, std::nullopt);
    EXPECT_EQ(s.run({"pasteboard"}), Json({{"changeCount", tool + 1}}));
}

#include "SimDesktop/Qt/OwnCopies.h"

#include "Support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// An answer to an older copy that comes after a newer copy is never taken for the newer one's:
// whoever waits to hear of the newer copy is not told, and a paste still gets the copy on its way.
// The newer copy's own answer is what they hear. Both ways round: the older taken and the newer
// refused, or the older refused and the newer taken.
TEST(OwnCopies, AnOlderCopysLateAnswerIsNotTheNewerOnes) {
    for (const bool olderTaken : {true, false}) {
        SCOPED_TRACE(olderTaken ? "the older taken" : "the older refused");
        const auto copies = std::make_shared<SimDesktopQt::OwnCopies>();
        const auto older = copies->begin();
        const auto newer = copies->begin();
        std::vector<bool> heard;
        copies->whenAnswered([&](bool taken) { heard.push_back(taken); });
        copies->answered(older, olderTaken ? std::optional<std::uint64_t>(7) : std::nullopt, olderTaken);
        QCoreApplication::processEvents();
        EXPECT_TRUE(heard.empty());
        EXPECT_TRUE(copies->known().writing) << "a paste gets the newer copy, still on its way";

        copies->answered(newer, olderTaken ? std::nullopt : std::optional<std::uint64_t>(8), !olderTaken);
        ASSERT_TRUE(TestSupport::waitFor([&] { return !heard.empty(); }, std::chrono::seconds(3)));
        EXPECT_EQ(heard, std::vector<bool>{!olderTaken});
        EXPECT_FALSE(copies->known().writing);
        EXPECT_EQ(copies->known().changeCount, olderTaken ? std::nullopt : std::optional<std::uint64_t>(8));
    }
}

} // namespace

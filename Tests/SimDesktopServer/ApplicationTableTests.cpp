#include "SimDesktop/Client/ApplicationTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SimDesktop::ApplicationTable;
using SimDesktop::AppRecord;

AppRecord app(std::int32_t pid, bool hidden = false) {
    AppRecord record;
    record.pid = pid;
    record.bundleId = "com.example." + std::to_string(pid);
    record.hidden = hidden;
    return record;
}

std::vector<std::int32_t> pids(const ApplicationTable &table) {
    std::vector<std::int32_t> out;
    for (const auto &record : table.all())
        out.push_back(record.pid);
    return out;
}

// The notices keep the table as the desktop's list would read after them: launches join at the
// end, ends leave, other news replaces a known record in its place, and news of an application
// never launched here waits for the list (which holds it if it runs).
TEST(ApplicationTableTest, NoticesKeepTheListInRegistrationOrder) {
    ApplicationTable table;
    EXPECT_FALSE(table.filled());
    table.apply("didLaunchApplication", app(5)); // before the list: the list holds it too
    table.fill({app(1), app(2), app(5)});
    ASSERT_TRUE(table.filled());
    const struct {
        const char *notice;
        AppRecord record;
        std::vector<std::int32_t> after;
    } steps[] = {
        {"didLaunchApplication", app(3), {1, 2, 5, 3}},     {"didLaunchApplication", app(3), {1, 2, 5, 3}},
        {"didHideApplication", app(2, true), {1, 2, 5, 3}}, {"didActivateApplication", app(9), {1, 2, 5, 3}},
        {"didTerminateApplication", app(1), {2, 5, 3}},     {"applicationChanged", app(1), {2, 5, 3}},
        {"didLaunchApplication", app(1), {2, 5, 3, 1}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.notice) + " " + std::to_string(step.record.pid));
        table.apply(step.notice, step.record);
        EXPECT_EQ(pids(table), step.after);
    }
    ASSERT_TRUE(table.find(2));
    EXPECT_TRUE(table.find(2)->hidden);
    EXPECT_FALSE(table.find(9));

    table.forget();
    EXPECT_FALSE(table.filled());
    EXPECT_TRUE(table.all().empty());
}

} // namespace

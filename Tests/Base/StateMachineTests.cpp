#include "Base/StateMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Door { shut, open, locked };

constexpr Base::StateNames<Door, 3> doorNames{
    {{Door::shut, "shut"}, {Door::open, "open"}, {Door::locked, "locked"}}};

} // namespace

// Each move is one line naming both states and its cause; staying put says nothing; the two halves
// (moved under a lock, logged after it) say what `enter` says.
TEST(StateMachine, EachMoveLogsWhereFromWhatMovedItAndWhereTo) {
    std::vector<std::string> lines;
    Base::StateMachine<Door> door(doorNames, Door::shut,
                                  [&](const std::string &line) { lines.push_back(line); });
    EXPECT_EQ(door.enter(Door::open, "push"), Door::shut);
    EXPECT_EQ(door.enter(Door::open, "push"), Door::open);
    EXPECT_EQ(door.enter(Door::shut, "wind"), Door::open);
    const auto locked = door.move(Door::locked, "key");
    EXPECT_EQ(door.current(), Door::locked);
    EXPECT_EQ(lines.size(), 2u);
    door.log(locked);
    door.log(door.move(Door::locked, "key"));
    EXPECT_EQ(lines, (std::vector<std::string>{"event=state from=shut on=push to=open",
                                               "event=state from=open on=wind to=shut",
                                               "event=state from=shut on=key to=locked"}));
}

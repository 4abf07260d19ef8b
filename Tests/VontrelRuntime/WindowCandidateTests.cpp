/*
 * Expands each table row's letter marks into candidates and compares the window that
 * restorationTarget picks with the expected one.
 */
#include "VontrelCore/WindowCandidate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using VontrelCore::WindowCandidate;

// A window set in a few letters: "m" minimised, "v" visible, with "f" focused and "M" main.
std::vector<WindowCandidate> windows(const std::vector<std::string> &marks) {
    std::vector<WindowCandidate> candidates;
    // The first field is the candidate's position, as size() is read before the push; a mark
    // without 'v' counts as minimised, so "mf" in third place gives {2, true, true, false}.
    for (const auto &mark : marks)
        candidates.push_back({static_cast<int>(candidates.size()), mark.find('v') == std::string::npos,
                              mark.find('f') != std::string::npos, mark.find('M') != std::string::npos});
    return candidates;
}

// The target is a position in the row's windows, or nullopt where none is to be restored.
struct Case {
    const char *name;
    std::vector<std::string> windows;
    std::optional<int> target;
};

TEST(WindowCandidate, RestorationTargetFollowsFocusThenMainThenOrder) {
    const std::vector<Case> cases = {
        {"no windows", {}, std::nullopt},
        {"one visible among minimised", {"m", "v", "mf"}, std::nullopt},
        {"the visible one is focused", {"vf", "m"}, std::nullopt},
        {"all minimised: the focused", {"m", "mM", "mf"}, 2},
        {"all minimised, none focused: the main", {"m", "mM", "m"}, 1},
        {"all minimised, neither: the first", {"m", "m"}, 0},
        {"focused wins over an earlier main", {"mM", "mf"}, 1},
        {"two focused: the first", {"m", "mf", "mf"}, 1},
    };
    // A failed EXPECT_EQ lets later rows run, so the name is needed to tell which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(WindowCandidate::restorationTarget(windows(c.windows)), c.target) << c.name;
}

} // namespace

#include "VontrelCore/RecentApps.h"
#include "VontrelCore/SwitchSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace {

using VontrelCore::AppEntry;
using VontrelCore::RecentApps;
using VontrelCore::SwitchSession;

std::vector<std::int32_t> ids(const std::vector<AppEntry> &entries) {
    std::vector<std::int32_t> result;
    for (const AppEntry &entry : entries)
        result.push_back(entry.id());
    return result;
}

TEST(AppEntry, InitialIsTheFirstLatinLetterOrDigitOfTheName) {
    const std::pair<std::string, std::string> cases[] = {
        {"Safari", "S"},
        {"über", "U"},
        {"Émile", "E"},
        {"微信", "W"},
        {"さくら", "S"},
        {"Яндекс", "A"}, // transliterated with a circumflex, which the folding drops
        {"  1Password", "1"},
        {"@Home", "H"},
        {"ßeta", "S"},
        {"1\uFE0F\u20E3 Keys", "K"}, // a keycap symbol is not the digit it encloses
        {"\xffSafari", "S"},         // a byte that is not UTF-8 is no letter
        {"—", ""},
        {"", ""},
    };
    for (const auto &[name, initial] : cases) {
        const AppEntry entry(7, name);
        EXPECT_EQ(entry.shortcut(), initial) << name;
        EXPECT_EQ(entry.name(), name);
    }
}

// The main thread works out an initial itself only where the transliteration would change nothing,
// and then never touches the transliterator.
TEST(AppEntry, AnInitialWithoutRulesIsTheTransliteratedOneAndCompilesNothing) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Safari", "S"}, {"über", "U"},          {"  1Password", "1"},        {"@Home", "H"},
        {"ßeta", "S"},   {"\xffSafari", "S"},    {"1\uFE0F\u20E3 Keys", "K"}, {"—", ""},
        {"", ""},        {"微信", std::nullopt}, {"Zoom 微信", std::nullopt}, {"1Почта", std::nullopt},
    };
    const int before = AppEntry::rulesCompiledOnThisThread();
    for (const auto &[name, initial] : cases)
        EXPECT_EQ(AppEntry::initialWithoutRules(name), initial) << name;
    EXPECT_EQ(AppEntry::rulesCompiledOnThisThread(), before);
    for (const auto &[name, initial] : cases)
        if (initial) {
            EXPECT_EQ(AppEntry::initialOf(name), *initial) << name;
        }
}

// What the tests of the main thread count: the thread that meets a script first compiles its rules,
// once for the process.
TEST(AppEntry, TheThreadThatMeetsAScriptFirstCompilesItsRules) {
    int elsewhere = 0;
    std::thread([&] {
        EXPECT_EQ(AppEntry::initialOf("ไลน์"), "L");
        elsewhere = AppEntry::rulesCompiledOnThisThread();
    }).join();
    EXPECT_GE(elsewhere, 1); // the Thai rules (and the transliterator, when it was not made yet)
    const int before = AppEntry::rulesCompiledOnThisThread();
    EXPECT_EQ(AppEntry(1, "ไทย").shortcut(), "T");
    EXPECT_EQ(AppEntry::rulesCompiledOnThisThread(), before);
    EXPECT_EQ(AppEntry(2, "Հայերեն").shortcut(), "H");
    EXPECT_EQ(AppEntry::rulesCompiledOnThisThread(), before + 1);
}

// Safari, Stocks, Notes, Shortcuts: three initials S and one N.
std::vector<AppEntry> sharedInitials() {
    return {AppEntry(1, "Safari"), AppEntry(2, "Stocks"), AppEntry(3, "Notes"), AppEntry(4, "Shortcuts")};
}

TEST(SwitchSession, BuildingDropsRepeatedIdsAndPreselects) {
    const std::vector<AppEntry> repeated{AppEntry(10, "A"), AppEntry(20, "B"), AppEntry(10, "A′")};
    const SwitchSession forward(repeated, false);
    EXPECT_EQ(forward.apps(), (std::vector<AppEntry>{AppEntry(10, "A"), AppEntry(20, "B")}));
    EXPECT_EQ(forward.selectedID(), 20);
    EXPECT_EQ(SwitchSession(repeated, true).selectedID(), 20);
    EXPECT_EQ(SwitchSession(sharedInitials(), true).selectedID(), 4);

    const SwitchSession single({AppEntry(5, "Only")}, false);
    EXPECT_EQ(single.selectedID(), 5);
    EXPECT_EQ(single.commitTarget(), 5);

    const SwitchSession empty({}, false);
    EXPECT_EQ(empty.selectedID(), std::nullopt);
    EXPECT_TRUE(empty.needsCommit());
    EXPECT_EQ(empty.commitTarget(), std::nullopt);
}

TEST(SwitchSession, SteppingWrapsAtBothEnds) {
    SwitchSession session({AppEntry(1, "A"), AppEntry(2, "B"), AppEntry(3, "C")}, false);
    session.select(1);
    std::vector<std::optional<std::int32_t>> visited;
    for (int i = 0; i < 3; ++i) {
        session.step(false);
        visited.push_back(session.selectedID());
    }
    EXPECT_EQ(visited, (std::vector<std::optional<std::int32_t>>{2, 3, 1}));
    session.step(true);
    EXPECT_EQ(session.selectedID(), 3);

    SwitchSession empty({}, false);
    empty.step(true);
    EXPECT_EQ(empty, SwitchSession({}, false));
}

TEST(SwitchSession, RepeatedLetterCyclesThroughItsMatches) {
    SwitchSession session(sharedInitials(), false);
    std::vector<std::optional<std::int32_t>> answers;
    for (const char *letter : {"s", "S", "S", "S"})
        answers.push_back(session.letter(letter));
    EXPECT_EQ(answers, (std::vector<std::optional<std::int32_t>>{1, 2, 4, 1}));
    EXPECT_EQ(session.selectedID(), 1);

    // Any other move starts the next jump at the first match again.
    session.step(false);
    EXPECT_EQ(session.letter("S"), 1);
    session.letter("S");
    session.select(3);
    EXPECT_EQ(session.letter("S"), 1);
    // A different letter in between does too.
    session.letter("S");
    session.letter("N");
    EXPECT_EQ(session.letter("S"), 1);
}

TEST(SwitchSession, LetterWithoutMatchChangesNothing) {
    SwitchSession session(sharedInitials(), false);
    session.letter("S");
    session.activationSucceeded(1);
    const SwitchSession before = session;
    EXPECT_EQ(session.letter("X"), std::nullopt);
    EXPECT_EQ(session, before);
    // Still cycling: the miss did not clear the last letter.
    EXPECT_EQ(session.letter("S"), 2);
    EXPECT_TRUE(session.needsCommit());
}

TEST(SwitchSession, MatchCountAndBadges) {
    std::vector<AppEntry> apps = sharedInitials();
    apps.push_back(AppEntry(5, "—"));
    const SwitchSession session(apps, false);
    EXPECT_EQ(session.matchCount("s"), 3u);
    EXPECT_EQ(session.matchCount("N"), 1u);
    EXPECT_EQ(session.matchCount("x"), 0u);

    std::vector<std::string> badges;
    for (const AppEntry &entry : session.apps())
        badges.push_back(session.badge(entry));
    EXPECT_EQ(badges, (std::vector<std::string>{"S", "S ×2", "N", "S ×3", "—"}));
    EXPECT_EQ(session.badge(AppEntry(99, "Stickies")), "S");
}

// An initial still being worked out: no badge, no letter leads to the entry, and when it comes the
// entry takes it in place, the selection and the letter cycle kept.
TEST(SwitchSession, APendingInitialIsTakenInPlace) {
    SwitchSession session(
        {AppEntry(1, "Safari", "S"), AppEntry::pending(2, "Сигнал"), AppEntry(3, "Stocks", "S")}, false);
    EXPECT_EQ(session.badge(session.apps()[1]), "");
    EXPECT_EQ(session.badge(session.apps()[2]), "S ×2");
    EXPECT_EQ(session.letter("s"), 1);
    EXPECT_EQ(session.letter("s"), 3);

    session.replace(AppEntry(2, "Сигнал", "S"));
    EXPECT_EQ(session.selectedID(), 3);
    EXPECT_EQ(session.matchCount("S"), 3u);
    EXPECT_EQ(session.badge(session.apps()[1]), "S ×2");
    EXPECT_EQ(session.badge(session.apps()[2]), "S ×3");
    EXPECT_EQ(session.letter("s"), 1); // the cycle goes on from Stocks
    EXPECT_EQ(session.letter("s"), 2);
}

TEST(SwitchSession, RemovingMovesOnlyASelectionThatWasRemoved) {
    const std::vector<AppEntry> apps{AppEntry(1, "A"), AppEntry(2, "B"), AppEntry(3, "C")};

    SwitchSession last(apps, true);
    last.activationSucceeded(3);
    last.remove(3);
    EXPECT_EQ(last.selectedID(), 2);
    EXPECT_TRUE(last.needsCommit());

    SwitchSession middle(apps, false);
    middle.remove(2);
    EXPECT_EQ(middle.selectedID(), 3); // the entry that moved into its place

    SwitchSession other(apps, false);
    other.activationSucceeded(2);
    other.letter("B");
    other.activationSucceeded(2);
    const SwitchSession before = other;
    other.remove(1);
    other.remove(42);
    EXPECT_EQ(other.apps(), (std::vector<AppEntry>{AppEntry(2, "B"), AppEntry(3, "C")}));
    EXPECT_EQ(other.selectedID(), before.selectedID());
    EXPECT_FALSE(other.needsCommit());

    SwitchSession only({AppEntry(1, "A")}, false);
    only.remove(1);
    EXPECT_TRUE(only.apps().empty());
    EXPECT_EQ(only.selectedID(), std::nullopt);
}

TEST(SwitchSession, RemovingTheSelectionForgetsTheLastLetter) {
    SwitchSession session(sharedInitials(), false);
    session.letter("S");
    session.letter("S"); // Stocks
    session.remove(2);   // Notes takes its place
    EXPECT_EQ(session.selectedID(), 3);
    EXPECT_EQ(session.letter("S"), 1);
}

TEST(SwitchSession, OnlyActivatingTheSelectionCommitsIt) {
    SwitchSession session({AppEntry(1, "A"), AppEntry(2, "B")}, false);
    session.activationSucceeded(1);
    EXPECT_EQ(session.commitTarget(), 2);
    session.activationSucceeded(2);
    EXPECT_FALSE(session.needsCommit());
    EXPECT_EQ(session.commitTarget(), std::nullopt);
    session.select(42);
    EXPECT_EQ(session.commitTarget(), std::nullopt);
    session.select(1);
    EXPECT_EQ(session.commitTarget(), 1);
}

TEST(RecentApps, MostRecentFirstThenUnknownByName) {
    RecentApps recent;
    for (std::int32_t id : {5, 7, 5})
        recent.activate(id);
    const std::vector<AppEntry> entries{AppEntry(7, "Seven"), AppEntry(5, "Five"), AppEntry(9, "Beta"),
                                        AppEntry(3, "alpha")};
    EXPECT_EQ(ids(recent.ordered(entries)), (std::vector<std::int32_t>{5, 7, 3, 9}));
}

TEST(RecentApps, NamesOrderLikeAFileBrowserWithoutAnyRecency) {
    const RecentApps none;
    EXPECT_EQ(ids(none.ordered({AppEntry(1, "Item 10"), AppEntry(2, "Item 2"), AppEntry(3, "item 1")})),
              (std::vector<std::int32_t>{3, 2, 1}));
    EXPECT_EQ(ids(none.ordered({AppEntry(9, "Twin"), AppEntry(4, "Twin")})),
              (std::vector<std::int32_t>{4, 9}));
}

// "Café" composed and decomposed are equal to the collator but not identical strings. Ordering them
// by the collator alone and identical names by id is not a strict weak order; the result must not
// depend on the order the entries come in.
TEST(RecentApps, OrderIsTheSameWhateverTheIncomingOrder) {
    std::vector<AppEntry> entries{AppEntry(5, "Caf\u00e9"), AppEntry(1, "Cafe\u0301"),
                                  AppEntry(3, "Caf\u00e9"), AppEntry(2, "Cab"), AppEntry(8, "cafe")};
    RecentApps recent;
    recent.activate(8);
    std::ranges::sort(entries, {}, &AppEntry::id);
    const std::vector<std::int32_t> expected{8, 2, 1, 3, 5};
    do {
        EXPECT_EQ(ids(recent.ordered(entries)), expected);
    } while (std::ranges::next_permutation(entries, {}, &AppEntry::id).found);
}

} // namespace

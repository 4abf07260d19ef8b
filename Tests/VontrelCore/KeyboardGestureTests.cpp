/*
 * Feeds KeyboardGesture hand-built key events and checks both halves of its answer: whether the
 * key is swallowed or passed on, and which action, if any, it gives. One test tries a table of
 * single key-downs, each on a fresh machine. The next three send sequences to one machine, because
 * a swallowed key is remembered until its key-up, a reset or an undo, so the order of calls there
 * matters. Letting go of Command goes through flagsChanged and is tested apart.
 */
#include "VontrelCore/KeyboardGesture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace VontrelCore {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Action;
// elsewhere a failed comparison would not print through it. A kind without a case here prints
// nothing.
void PrintTo(const KeyboardGesture::Action &action, std::ostream *out) {
    switch (action.kind()) {
    case KeyboardGesture::Action::Kind::tab:
        *out << "tab(backwards: " << action.backwards() << ")";
        return;
    case KeyboardGesture::Action::Kind::letter:
        *out << "letter(" << action.letterText() << ")";
        return;
    case KeyboardGesture::Action::Kind::cancel:
        *out << "cancel";
        return;
    case KeyboardGesture::Action::Kind::release:
        *out << "release";
        return;
    }
}

} // namespace VontrelCore

namespace {

using VontrelCore::KeyboardGesture;
using Action = KeyboardGesture::Action;

constexpr std::int64_t tab = 48, space = 49, escape = 53, keyF = 3;
enum Modifiers : unsigned { none = 0, command = 1, shift = 2, option = 4, control = 8 };
constexpr bool pass = false, swallow = true;

struct KeyDown {
    std::int64_t code;
    unsigned modifiers;
    bool repeated;
    bool sessionOpen;
    // A plain pointer, not an optional string: GCC 12 warns falsely about destroying a table of those.
    const char *letter = nullptr;
};

// Splits the mask into the flags keyDown takes. Option and Control share one flag, so the machine
// cannot tell which of them is held: command | shift is 3, and 3 & 12 is 0, so that flag is off,
// while control alone gives 8 and sets it. A null letter becomes nullopt.
KeyboardGesture::Answer press(KeyboardGesture &gesture, const KeyDown &key) {
    return gesture.keyDown(key.code, key.modifiers & command, key.modifiers & shift,
                           key.modifiers & (option | control), key.repeated, key.sessionOpen,
                           key.letter ? std::optional<std::string>(key.letter) : std::nullopt);
}

struct Case {
    const char *name;
    KeyDown key;
    bool swallowed;
    std::optional<Action> action;
};

// Each key-down meets a machine that remembers nothing.
TEST(KeyboardGesture, KeyDownOnAFreshMachine) {
    // Option or Control lets Tab and letters through even in a session, while Escape cancels even
    // with them held. Repeats of Tab and letters give no action, yet a repeated Escape still
    // cancels here. In each row the inner {} is a null letter and a closing {} is no action.
    const Case cases[] = {
        {"Escape without a session", {escape, none, false, false, {}}, pass, {}},
        {"Space without a session", {space, none, false, false, {}}, pass, {}},
        {"Escape in a session", {escape, none, false, true, {}}, swallow, Action::cancel()},
        {"Space in a session", {space, none, false, true, {}}, swallow, Action::cancel()},
        {"Escape with modifiers in a session",
         {escape, command | option | control, false, true, {}},
         swallow,
         Action::cancel()},
        {"repeated Escape in a session", {escape, none, true, true, {}}, swallow, Action::cancel()},
        {"Command-Tab", {tab, command, false, false, {}}, swallow, Action::tab(false)},
        {"Command-Shift-Tab", {tab, command | shift, false, false, {}}, swallow, Action::tab(true)},
        {"Command-Option-Tab", {tab, command | option, false, false, {}}, pass, {}},
        {"Command-Control-Tab", {tab, command | control, false, false, {}}, pass, {}},
        {"plain Tab without a session", {tab, none, false, false, {}}, pass, {}},
        {"plain Tab in a session", {tab, none, false, true, {}}, swallow, Action::tab(false)},
        {"Option-Tab in a session", {tab, option, false, true, {}}, pass, {}},
        {"unremembered Tab repeat in a session", {tab, command, true, true, {}}, swallow, {}},
        {"unremembered Tab repeat without a session", {tab, command, true, false, {}}, pass, {}},
        {"letter in a session", {keyF, none, false, true, "F"}, swallow, Action::letter("F")},
        {"letter with Shift and Command",
         {keyF, command | shift, false, true, "F"},
         swallow,
         Action::letter("F")},
        {"letter with Option", {keyF, option, false, true, "F"}, pass, {}},
        {"letter with Control", {keyF, control, false, true, "F"}, pass, {}},
        {"unremembered letter repeat", {keyF, none, true, true, "F"}, swallow, {}},
        {"key without a letter in a session", {27, none, false, true, {}}, pass, {}},
        {"letter key without a session", {keyF, command, false, false, {}}, pass, {}},
    };
    for (const Case &c : cases) {
        // Made anew for each row: a Tab remembered from an earlier row could hide the repeat that
        // has to pass without a session.
        KeyboardGesture gesture;
        EXPECT_EQ(press(gesture, c.key), KeyboardGesture::Answer(c.swallowed, c.action)) << c.name;
    }
}

TEST(KeyboardGesture, HeldCommandTabStepsOnceAndHidesTheWholeStroke) {
    KeyboardGesture gesture;
    EXPECT_EQ(press(gesture, {tab, command, false, false, {}}),
              KeyboardGesture::Answer(swallow, Action::tab(false)));
    // The repeats arrive once the caller believes the session open, and also while it does not.
    EXPECT_EQ(press(gesture, {tab, command, true, true, {}}), KeyboardGesture::Answer(swallow, std::nullopt));
    // A fresh machine passes this same event, so its being swallowed here shows that the first
    // press is remembered.
    EXPECT_EQ(press(gesture, {tab, command, true, false, {}}),
              KeyboardGesture::Answer(swallow, std::nullopt));
    EXPECT_TRUE(gesture.keyUp(tab));
    EXPECT_FALSE(gesture.keyUp(tab));
    EXPECT_FALSE(gesture.keyUp(keyF));
}

TEST(KeyboardGesture, RememberedKeysAreSwallowedUntilTheirKeyUp) {
    KeyboardGesture gesture;
    // An Escape that cancelled stays hidden after the session closed, Option or not.
    press(gesture, {escape, none, false, true, {}});
    EXPECT_EQ(press(gesture, {escape, option, true, false, {}}),
              KeyboardGesture::Answer(swallow, std::nullopt));
    EXPECT_TRUE(gesture.keyUp(escape));

    // Holding a letter jumps once; pressing it again is a new jump.
    EXPECT_EQ(press(gesture, {keyF, none, false, true, "F"}),
              KeyboardGesture::Answer(swallow, Action::letter("F")));
    EXPECT_EQ(press(gesture, {keyF, none, true, true, "F"}), KeyboardGesture::Answer(swallow, std::nullopt));
    // The repeat above gets the same answer from a machine that remembers nothing; this key-up is
    // what shows that F was remembered.
    EXPECT_TRUE(gesture.keyUp(keyF));
    EXPECT_EQ(press(gesture, {keyF, none, false, true, "F"}),
              KeyboardGesture::Answer(swallow, Action::letter("F")));
}

TEST(KeyboardGesture, ResetAndUndoForgetSwallowedKeys) {
    KeyboardGesture gesture;
    press(gesture, {tab, command, false, false, {}});
    press(gesture, {keyF, none, false, true, "F"});
    gesture.reset();
    // Has to be a repeat: a new Command-Tab is swallowed on a fresh machine too and would not show
    // that the memory is gone.
    EXPECT_EQ(press(gesture, {tab, command, true, false, {}}), KeyboardGesture::Answer(pass, std::nullopt));
    EXPECT_FALSE(gesture.keyUp(tab));
    EXPECT_FALSE(gesture.keyUp(keyF));

    press(gesture, {tab, command, false, false, {}});
    // Takes back one key by its code after keyDown has already answered swallow, so its key-up
    // then passes like that of a key never swallowed.
    gesture.undoConsumption(tab);
    EXPECT_FALSE(gesture.keyUp(tab));
}

TEST(KeyboardGesture, OnlyLettingGoOfCommandReleases) {
    const KeyboardGesture gesture;
    EXPECT_EQ(gesture.flagsChanged(54, false), Action::release());
    EXPECT_EQ(gesture.flagsChanged(55, false), Action::release());
    EXPECT_EQ(gesture.flagsChanged(55, true), std::nullopt); // the other Command key is still down
    // The flag alone is not enough: Command is up here too, but the key that changed is not a
    // Command key, so nothing is released.
    EXPECT_EQ(gesture.flagsChanged(56, false), std::nullopt);
    EXPECT_EQ(gesture.flagsChanged(58, false), std::nullopt);
}

TEST(KeyboardGesture, ActionsAreEqualByCaseAndPayload) {
    EXPECT_EQ(Action::letter("S"), Action::letter("S"));
    EXPECT_NE(Action::letter("S"), Action::letter("N"));
    EXPECT_NE(Action::tab(false), Action::tab(true));
    // Neither carries a payload, so only the kind can tell them apart.
    EXPECT_NE(Action::cancel(), Action::release());
    EXPECT_NE(Action::tab(false), Action::cancel());
}

} // namespace

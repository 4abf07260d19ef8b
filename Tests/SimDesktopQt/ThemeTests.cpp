/*
 * Checks what a Qt program sees of the simulated platform: standard key bindings, the double-click
 * interval, the application font, and key events turned into Qt keys, modifiers and text. The
 * Theme tests read global Qt state, so they depend on the running application object. The
 * KeyMapping tests call the mapping functions directly with a key code, the event's characters and
 * its flags, and need no window.
 */
#include "SimDesktop/Qt/KeyMapping.h"

#include "SimDesktop/Protocol/SystemValues.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace {

namespace Flag = SimDesktop::EventFlag;
using SimDesktopQt::KeyMapping::flags;
using SimDesktopQt::KeyMapping::key;
using SimDesktopQt::KeyMapping::modifierKey;
using SimDesktopQt::KeyMapping::modifiers;
using SimDesktopQt::KeyMapping::text;

TEST(Theme, OriginalPlatformBindingsAndSessionDoubleClick) {
    // Meta is the Control key: ⌃H deletes backwards, ⌘← goes to the line start.
    EXPECT_TRUE(
        QKeySequence::keyBindings(QKeySequence::Backspace).contains(QKeySequence(Qt::META | Qt::Key_H)));
    EXPECT_TRUE(QKeySequence::keyBindings(QKeySequence::MoveToStartOfLine)
                    .contains(QKeySequence(Qt::CTRL | Qt::Key_Left)));
    EXPECT_EQ(QKeySequence(QKeySequence::Close), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 500);
}

TEST(Theme, SystemFontIsTheCjkFaceInPixels) {
    const QFont font = QApplication::font();
    EXPECT_EQ(font.family(), QStringLiteral("Noto Sans CJK SC"));
    // QFont holds only the family asked for; QFontInfo tells the size of the font Qt in fact
    // resolved.
    EXPECT_EQ(QFontInfo(font).pixelSize(), 13);
    QLabel label(QStringLiteral("键盘"));
    label.resize(60, 24);
    QImage image = label.grab().toImage();
    // The corner pixel stands for the background. One pixel of another colour proves ink, so both
    // loops stop at the first.
    const QRgb background = image.pixel(0, 0);
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixel(x, y) != background;
    EXPECT_TRUE(inked) << "the CJK label rendered blank";
}

TEST(KeyMapping, FlagsToModifiersAsOnTheOriginalPlatform) {
    struct Case {
        std::uint64_t flags;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {Flag::Command, Qt::ControlModifier},
        {Flag::Control, Qt::MetaModifier},
        {Flag::Alternate, Qt::AltModifier},
        {Flag::Shift, Qt::ShiftModifier},
        {Flag::NumericPad | Flag::SecondaryFn, Qt::KeypadModifier}, // arrows: Fn dropped
        {Flag::AlphaShift | Flag::NonCoalesced, Qt::NoModifier},
        {Flag::Command | Flag::Shift, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(modifiers(c.flags), c.modifiers) << std::hex << c.flags;
        // The round trip starts from the Qt side, because some flags are lost on the way:
        // AlphaShift gives no modifier, so it could not come back from one.
        EXPECT_EQ(modifiers(flags(c.modifiers)), c.modifiers) << "round trip of " << std::hex << c.flags;
    }
}

TEST(KeyMapping, KeysAndTexts) {
    EXPECT_EQ(key(13, "w", Flag::Command), Qt::Key_W);
    EXPECT_EQ(key(36, "\r", 0), Qt::Key_Return);
    EXPECT_EQ(key(48, "\t", Flag::Shift), Qt::Key_Backtab);
    EXPECT_EQ(key(123, "\xEF\x9C\x82", 0xA00000), Qt::Key_Left);
    EXPECT_EQ(key(43, ",", Flag::Command), Qt::Key_Comma);
    // Code 110 is known even without characters, while code 3 below gives no key when its
    // characters are empty.
    EXPECT_EQ(key(110, "", 0), Qt::Key_Menu);
    EXPECT_EQ(key(3, "", 0), Qt::Key_unknown);
    // Command or Control held: no text, so an unmatched shortcut never types.
    EXPECT_EQ(text(13, "w", Flag::Command), QString());
    EXPECT_EQ(text(4, "\b", Flag::Control), QString());
    EXPECT_EQ(text(0, "A", Flag::AlphaShift), QStringLiteral("A"));
    // An arrow key brings characters of its own, yet they must not reach a field as typed text.
    EXPECT_EQ(text(123, "\xEF\x9C\x82", 0xA00000), QString());
    EXPECT_EQ(text(49, " ", 0), QStringLiteral(" "));
}

TEST(KeyMapping, ModifierKeysOfFlagsChanged) {
    // Command arrives as Key_Control and Control as Key_Meta, the same swap as in the modifiers
    // above.
    EXPECT_EQ(modifierKey(55)->key, Qt::Key_Control);
    EXPECT_EQ(modifierKey(62)->key, Qt::Key_Meta);
    EXPECT_EQ(modifierKey(61)->flag, Flag::Alternate);
    EXPECT_EQ(modifierKey(57)->key, Qt::Key_CapsLock);
    EXPECT_FALSE(modifierKey(63)); // Fn makes no Qt event
}

} // namespace

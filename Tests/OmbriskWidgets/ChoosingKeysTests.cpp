#include "Ombrisk/Widgets/ChoosingKeys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Ombrisk::ChoosingKeys::Meaning;

// Return belongs to the window's default button only while a person can see and press it: a hidden
// or disabled one leaves Return to the focused control, which chooses with it.
TEST(ChoosingKeys, OnlyAShownEnabledDefaultButtonTakesReturn) {
    QWidget window;
    auto *control = new QPushButton(QStringLiteral("选择"), &window);
    auto *store = new QPushButton(QStringLiteral("存储"), &window);
    store->setDefault(true);
    window.show();
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const auto meaning = [&] { return Ombrisk::ChoosingKeys::meaning(enter, *control, Qt::Vertical); };
    EXPECT_EQ(meaning(), Meaning::none) << "the shown default button takes Return";
    store->hide();
    EXPECT_EQ(meaning(), Meaning::choose) << "a hidden default button takes no Return";
    store->show();
    store->setEnabled(false);
    EXPECT_EQ(meaning(), Meaning::choose) << "a disabled default button takes no Return";
}

} // namespace

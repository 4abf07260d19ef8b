#include "Tavrin/Verification/Input/ApplicationShortcutVerification.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

#include <gtest/gtest.h>

using Tavrin::ApplicationShortcutVerification;

// Menus, borderless overlays and tool tips never count; titled windows and dialogs do while shown.
TEST(AppShortcutCheck, CountsOnlyVisibleWindowsWithATitleBar) {
    QWidget main;
    QDialog dialog;
    QWidget overlay(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QWidget tip(nullptr, Qt::ToolTip);
    QWidget hidden;
    QMenu menu;
    for (QWidget *window : {&main, static_cast<QWidget *>(&dialog), &overlay, &tip})
        window->show();
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(ApplicationShortcutVerification::visibleWindows(), 2);
    main.close();
    dialog.close();
    EXPECT_EQ(ApplicationShortcutVerification::visibleWindows(), 0);
}

// A key equivalent is taken by an enabled item with exactly that shortcut, and by nothing else.
TEST(AppShortcutCheck, OffersTheKeyToTheEnabledItemWithThatEquivalentOnly) {
    QWidget window;
    int closed = 0;
    auto *close = window.addAction(QStringLiteral("关闭窗口"));
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    QObject::connect(close, &QAction::triggered, [&] { ++closed; });
    auto *other = window.addAction(QStringLiteral("设置…"));
    other->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+,")));
    EXPECT_TRUE(ApplicationShortcutVerification::send(window, "w"));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(ApplicationShortcutVerification::send(window, ","));
    close->setEnabled(false);
    EXPECT_FALSE(ApplicationShortcutVerification::send(window, "w"));
    EXPECT_EQ(closed, 1);
}

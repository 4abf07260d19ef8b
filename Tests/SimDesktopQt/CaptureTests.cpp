/*
 * Captures live labels, one by its platform window number and one straight from the widget, then
 * checks the image size, a pixel, the error text and what writing a PNG prints.
 */
#include "SimDesktop/Qt/Capture.h"

#include <QColor>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using SimDesktopQt::Capture;

TEST(Capture, ByWindowNumberAtTwiceTheFrameContentOnly) {
    QLabel window(QStringLiteral("键盘"));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x60, 0xA0));
    window.setPalette(palette);
    window.resize(400, 300);
    window.show();
    // The window handle is null until the label has a native window, so show() must come first.
    const auto number = std::uint32_t(window.windowHandle()->winId());
    const auto shot = Capture::windowNumber(number);
    ASSERT_TRUE(shot.ok()) << shot.error;
    // 400 by 300 at two pixels per unit gives 800 by 600; a captured frame would make it larger.
    EXPECT_EQ(shot.image.size(), QSize(800, 600));
    // Content from the first pixel: no title bar above it.
    EXPECT_EQ(shot.image.pixelColor(1, 1), QColor(0x20, 0x60, 0xA0));

    const auto missing = Capture::windowNumber(number + 1000);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error, "Window is missing from ScreenCaptureKit");
}

TEST(Capture, AFailedWriteReportsFailureAndPrintsNothing) {
    QLabel window(QStringLiteral("x"));
    window.resize(40, 30);
    const auto shot = Capture::widget(&window, 1);
    ASSERT_TRUE(shot.ok());
    QTemporaryDir dir;
    testing::internal::CaptureStdout();
    // The temporary directory starts empty, so this parent folder doesn't exist. Both writes share
    // one stdout capture, so the exact comparison below also fails if this one prints.
    EXPECT_FALSE(Capture::writePng(shot.image, dir.filePath(QStringLiteral("missing/folder/a.png"))));
    EXPECT_TRUE(Capture::writePng(shot.image, dir.filePath(QStringLiteral("a.png"))));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "SCREENSHOT: " + dir.filePath(QStringLiteral("a.png")).toStdString() + "\n");
}

} // namespace

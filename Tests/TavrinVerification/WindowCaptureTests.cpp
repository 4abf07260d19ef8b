#include "Tavrin/Verification/WindowCapture.h"

#include "Support/TemporaryFolder.h"

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using Tavrin::WindowCapture;

namespace {

// A scroll area showing a page `height` pixels tall through a 100-pixel view.
QScrollArea *scrollAreaOf(QWidget &parent, int height) {
    auto *area = new QScrollArea(&parent);
    auto *page = new QWidget;
    page->setFixedSize(200, height);
    area->setWidget(page);
    area->setFixedSize(220, 100);
    parent.layout()->addWidget(area);
    return area;
}

} // namespace

// The picture is the window's content at its size; a link at the name is replaced, never written
// through; without a window nothing is written or printed.
TEST(WindowCapture, WritesTheContentInPlaceOfALinkAndNothingWithoutAWindow) {
    TestSupport::TemporaryFolder folder;
    const auto victim = folder.path() / "victim";
    TestSupport::writeFile(victim, "theirs");
    const auto picture = folder.path() / "window.png";
    std::filesystem::create_symlink(victim, picture);
    QWidget window;
    window.resize(300, 200);
    new QLabel(QStringLiteral("内容"), &window);
    window.show();

    testing::internal::CaptureStdout();
    WindowCapture::capture(&window, picture.string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SCREENSHOT: " + picture.string() + "\n");
    EXPECT_EQ(TestSupport::readFile(victim), "theirs");
    EXPECT_FALSE(std::filesystem::is_symlink(picture));
    const QImage image(QString::fromStdString(picture.string()));
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(300, 200));

    testing::internal::CaptureStdout();
    try {
        WindowCapture::capture(nullptr, (folder.path() / "none.png").string());
        ADD_FAILURE() << "a capture without a window wrote something";
    } catch (const Base::Error &error) {
        EXPECT_EQ(error.code(), 512);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "none.png"));
}

// The tallest shown page scrolls to its far end; a tie goes to the first met, a hidden page never
// counts, and a window without a scroll area is left alone.
TEST(WindowCapture, ScrollsTheTallestShownPageToItsEnd) {
    QWidget window;
    new QVBoxLayout(&window);
    auto *first = scrollAreaOf(window, 600);
    auto *second = scrollAreaOf(window, 600);
    auto *hidden = scrollAreaOf(window, 900);
    hidden->hide();
    window.show();
    WindowCapture::scrollToBottom(window);
    EXPECT_EQ(first->verticalScrollBar()->value(), first->verticalScrollBar()->maximum());
    EXPECT_GT(first->verticalScrollBar()->value(), 0);
    EXPECT_EQ(second->verticalScrollBar()->value(), 0);
    EXPECT_EQ(hidden->verticalScrollBar()->value(), 0);

    QWidget plain;
    plain.show();
    WindowCapture::scrollToBottom(plain);
    EXPECT_EQ(WindowCapture::attachedSheet(plain), nullptr);
}

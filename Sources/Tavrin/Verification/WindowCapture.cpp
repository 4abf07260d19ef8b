#include "Tavrin/Verification/WindowCapture.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/OutputFolder.h"
#include "Tavrin/Settings/Rules/SettingsSheet.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <cmath>
#include <iostream>
#include <string_view>
#include <vector>

namespace Tavrin {

namespace {

Base::Error failure(const std::string &message) {
    return Base::Error(WindowCapture::errorDomain, 1, message);
}

// The error of a capture that has nothing to write.
Base::DomainError unwritable() {
    return Base::DomainError("NSCocoaErrorDomain", 512, "无法写入文件");
}

// A window that was just shown is polled this often, this many times, for its size.
constexpr double shownPollInterval = 0.02;
constexpr int shownPolls = 250;

std::string sizeText(const QSize &size) {
    return std::to_string(size.width()) + " × " + std::to_string(size.height());
}

// A size the window's own limits and its layout's least size allow: a sheet of fixed width has
// no least height of its own, only its layout's.
bool sizeAllowed(const QWidget &window) {
    const QSize size = window.size();
    if (size.isEmpty() || size != size.expandedTo(window.minimumSize()).boundedTo(window.maximumSize()))
        return false;
    const auto *layout = window.layout();
    if (!layout)
        return true;
    const QSize least = layout->totalMinimumSize();
    return size.width() >= least.width() && size.height() >= least.height();
}

// Laid out (no layout pending), at an allowed size, and shown by the window system at that size.
bool showsAtItsSize(QWidget &window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!window.isVisible() || !sizeAllowed(window))
        return false;
    const auto *handle = window.windowHandle();
    return !handle || (handle->isExposed() && handle->size() == window.size());
}

// The height of what a scroll area shows a part of: its widget's, else its scrolling range.
int documentHeight(const QAbstractScrollArea &area) {
    if (const auto *scroll = qobject_cast<const QScrollArea *>(&area))
        return scroll->widget() ? scroll->widget()->height() : 0;
    const auto *bar = area.verticalScrollBar();
    return bar->maximum() - bar->minimum() + area.viewport()->height();
}

// Depth first in child order, without entering a scroll area; hidden widgets (pages not shown)
// are skipped with everything below them.
void collectScrollAreas(QWidget &widget, std::vector<QAbstractScrollArea *> &found) {
    for (auto *child : widget.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->isWindow())
            continue;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(child))
            found.push_back(area);
        else
            collectScrollAreas(*child, found);
    }
}

} // namespace

void WindowCapture::capture(QWidget *window, const std::string &path) {
    if (!window)
        throw unwritable();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!sizeAllowed(*window))
        throw failure("窗口尚未显示为应有尺寸，无法截图：" + Base::OutputFolder::shownText(path) + "（" +
                      sizeText(window->size()) + "）");
    const QPixmap image = window->grab();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG") || png.isEmpty())
        throw unwritable();
    Base::Files::writeAtomically(path, std::string_view(png.constData(), std::size_t(png.size())));
    std::cout << screenshotPrefix << Base::OutputFolder::shownText(path) << '\n' << std::flush;
}

QCoro::Task<> WindowCapture::captureShown(QWidget *window, const std::string &path) {
    QPointer<QWidget> shown(window);
    for (int poll = 0; poll < shownPolls && shown && !showsAtItsSize(*shown); ++poll)
        co_await VerificationHarness::pause(shownPollInterval);
    if (shown && !showsAtItsSize(*shown))
        throw failure("窗口未在 " + std::to_string(std::lround(shownPolls * shownPollInterval)) +
                      " 秒内显示为应有尺寸：" + Base::OutputFolder::shownText(path) + "（" +
                      sizeText(shown->size()) + "）");
    capture(shown, path);
}

void WindowCapture::scrollToBottom(QWidget &window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<QAbstractScrollArea *> areas;
    if (auto *own = qobject_cast<QAbstractScrollArea *>(&window))
        areas.push_back(own);
    else
        collectScrollAreas(window, areas);
    if (areas.empty())
        return;
    auto *tallest = areas.front();
    for (auto *area : areas)
        if (documentHeight(*area) > documentHeight(*tallest))
            tallest = area;
    if (const auto *scroll = qobject_cast<QScrollArea *>(tallest); scroll && !scroll->widget())
        return;
    tallest->horizontalScrollBar()->setValue(tallest->horizontalScrollBar()->minimum());
    tallest->verticalScrollBar()->setValue(tallest->verticalScrollBar()->maximum());
}

QWidget *WindowCapture::attachedSheet(QWidget &window) {
    for (auto *sheet : window.findChildren<SettingsSheet *>(Qt::FindDirectChildrenOnly))
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

} // namespace Tavrin

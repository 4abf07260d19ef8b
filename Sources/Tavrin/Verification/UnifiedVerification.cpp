#include "Tavrin/Verification/UnifiedVerification.h"

#include "Base/Files.h"
#include "Base/PrivateTemporaryFolder.h"
#include "Base/SystemErrorText.h"
#include "Tavrin/Settings/Rules/SettingsSheet.h"
#include "Tavrin/Verification/ActionUIVerification.h"
#include "Tavrin/Verification/ActiveInputPerformanceVerification.h"
#include "Tavrin/Verification/DoublePressUIVerification.h"
#include "Tavrin/Verification/InAppInputVerification.h"
#include "Tavrin/Verification/MouseRecordingVerification.h"
#include "Tavrin/Verification/OutputFolder.h"
#include "Tavrin/Verification/ScrollIsolationVerification.h"
#include "Tavrin/Verification/SettingsPhases.h"
#include "Tavrin/Verification/SettingsWalkthrough.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Window/AppDelegate.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace Tavrin {

namespace {

using Context = UnifiedVerification::Context;
using Row = QCoro::Task<> (*)(Context &);

// The rows between the output folder and the verdict, in the order they run. An empty option is
// a row that always runs; an exclusive row ends the check when it ran.
struct Step {
    std::string_view option;
    Row step;
    bool exclusive = false;
};

QCoro::Task<> scrollIsolation(Context &context) {
    co_await ScrollIsolationVerification::run(context.mainWindow(), context.model(), context.out);
}

QCoro::Task<> inApp(Context &context) {
    co_await InAppInputVerification::run(context.mainWindow(), context.model(), context.desktop(),
                                         context.out);
}

// The rule it saves goes into the output folder's own store, never the run's configuration.
QCoro::Task<> recording(Context &context) {
    co_await MouseRecordingVerification::run(context.desktop(), context.out);
}

QCoro::Task<> performance(Context &context) {
    co_await ActiveInputPerformanceVerification::run(context.model(), context.out);
}

const std::array steps{
    Step{"--verify-scroll-isolation", &scrollIsolation, true},
    Step{"--verify-performance", &performance, true},
    Step{"", &SettingsWalkthrough::presetAndModules},
    Step{"--verify-appearance", &SettingsPhases::appearance},
    Step{"", &SettingsWalkthrough::switcherPreview},
    Step{"--verify-visibility", &SettingsPhases::visibility},
    Step{"--verify-pinch", &SettingsPhases::pinch},
    Step{"", &SettingsWalkthrough::pagesAndEditor},
    Step{"--verify-in-app", &inApp},
    Step{"--verify-recording", &recording},
    Step{"--verify-sidebar", &SettingsPhases::sidebar},
};

// The editor sub-checks a `--verify` start may ask for instead, first match winning.
struct EditorCheck {
    std::string_view option;
    void (*run)(QWidget &window, InputModel &input, Platform::Desktop &desktop);
};
const std::array editorChecks{EditorCheck{"--verify-double-press-ui", &DoublePressUIVerification::run},
                              EditorCheck{"--verify-action-ui", &ActionUIVerification::run}};

bool has(const std::vector<std::string> &arguments, std::string_view option) {
    return std::ranges::find(arguments, option) != arguments.end();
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

QWidget &UnifiedVerification::Context::mainWindow() const {
    if (!window)
        throw failure("设置窗口已关闭");
    return *window;
}

Platform::Desktop &UnifiedVerification::Context::desktop() const {
    if (!delegate)
        throw failure("应用委托已不存在");
    return delegate->desktop();
}

InputModel &UnifiedVerification::Context::model() const {
    if (!input)
        throw failure("输入模型已不存在");
    return *input;
}

void UnifiedVerification::start(AppDelegate &delegate) {
    auto context = std::make_shared<Context>();
    context->delegate = &delegate;
    context->window = delegate.window();
    context->input = &delegate.input();
    context->arguments = VerificationHarness::processArguments();
    for (const auto &check : editorChecks)
        if (has(context->arguments, check.option)) {
            check.run(*delegate.window(), delegate.input(), delegate.desktop());
            return;
        }
    perform(std::move(context));
}

Base::Error UnifiedVerification::failure(const std::string &message) {
    return Base::Error(errorDomain, 1, message);
}

std::filesystem::path UnifiedVerification::outputFolder(Platform::Desktop &desktop) {
    if (const char *given = std::getenv("TAVRIN_VERIFY_OUT")) {
        // An empty name is no folder: the paths below it would land at the file-system root.
        if (!*given)
            throw Base::Error("Tavrin.Files", ENOENT,
                              "无法创建文件夹 “”：" + Base::SystemErrorText::ofErrno(ENOENT));
        return OutputFolder::open(given, true).path();
    }
    const auto folder = VerificationHarness::temporaryFolder(desktop) / defaultFolderName;
    Base::PrivateTemporaryFolder::create(folder);
    return OutputFolder::open(folder, false).path();
}

void UnifiedVerification::capture(QWidget *window, const std::string &path) {
    if (!window)
        throw unwritable();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!sizeAllowed(*window))
        throw failure("窗口尚未显示为应有尺寸，无法截图：" + OutputFolder::shownText(path) + "（" +
                      sizeText(window->size()) + "）");
    const QPixmap image = window->grab();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG") || png.isEmpty())
        throw unwritable();
    Base::Files::writeAtomically(path, std::string_view(png.constData(), std::size_t(png.size())));
    std::cout << screenshotPrefix << OutputFolder::shownText(path) << '\n' << std::flush;
}

QCoro::Task<> UnifiedVerification::captureShown(QWidget *window, const std::string &path) {
    QPointer<QWidget> shown(window);
    for (int poll = 0; poll < shownPolls && shown && !showsAtItsSize(*shown); ++poll)
        co_await VerificationHarness::pause(shownPollInterval);
    if (shown && !showsAtItsSize(*shown))
        throw failure("窗口未在 " + std::to_string(std::lround(shownPolls * shownPollInterval)) +
                      " 秒内显示为应有尺寸：" + OutputFolder::shownText(path) + "（" +
                      sizeText(shown->size()) + "）");
    capture(shown, path);
}

void UnifiedVerification::scrollToBottom(QWidget &window) {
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

QWidget *UnifiedVerification::attachedSheet(QWidget &window) {
    for (auto *sheet : window.findChildren<SettingsSheet *>(Qt::FindDirectChildrenOnly))
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

void UnifiedVerification::fail(const std::exception &error) {
    std::cerr << failurePrefix << VerificationHarness::rendered(error) << '\n' << std::flush;
    std::cout << std::flush;
    // The orderly ending with the failure's status: the run's private folders go with it.
    QCoreApplication::exit(1);
}

QCoro::Task<> UnifiedVerification::perform(std::shared_ptr<Context> context) {
    try {
        context->out = outputFolder(context->desktop()).string();
        for (const auto &row : steps) {
            if (!row.option.empty() && !has(context->arguments, row.option))
                continue;
            co_await row.step(*context);
            if (row.exclusive) {
                std::cout << std::flush;
                VerificationHarness::terminate();
                co_return;
            }
        }
    } catch (const std::exception &error) {
        fail(error);
        co_return;
    }
    VerificationHarness::succeed(passLine);
}

} // namespace Tavrin

/*
 * Shows a switch session in a frameless window that takes no focus. Showing and updating write
 * into the model the view was built on, then present the window; showing also schedules later
 * checks that it really appeared. `presented_` gates both presenting and those checks, so an
 * update after hide() changes the model without bringing the window back. A Space change only sets
 * a flag, and the next show() then puts the same view into a new window.
 */
#include "VontrelCore/Panel/SwitcherPanel.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "SystemValues/WindowLevels.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace VontrelCore {

namespace {

// With no screen at all the panel still has somewhere to be laid out.
const QRect noScreenArea(0, 0, 1200, 800);

QRect rounded(const SystemValues::TopLeftRect &r) {
    return {qRound(r.x), qRound(r.y), qRound(r.width), qRound(r.height)};
}

} // namespace

QRect SwitcherPanel::visibleFrameUnderPointer(Platform::Displays &displays) {
    const auto all = displays.displays();
    if (all.empty())
        return noScreenArea;
    // The flip to top-left coordinates is measured from the top edge of the first display, so the
    // list must begin with the primary one.
    const double primaryMaxY = all.front().frame.maxY();
    // A point on the edge between two displays belongs to one of them only, as the half-open test
    // of the bottom-left form gives it after the flip.
    std::optional<Platform::Display> chosen;
    if (const auto pointer = displays.pointerLocation())
        for (const auto &display : all)
            if (Platform::Display::toCG(display.frame, primaryMaxY).contains(*pointer)) {
                chosen = display;
                break;
            }
    // Reached without a choice when the pointer's location is unknown or lies in no display. The
    // last fallback, the first display, exists because an empty list returned above.
    if (!chosen)
        chosen = displays.mainDisplay();
    if (!chosen)
        chosen = all.front();
    return rounded(Platform::Display::toCG(chosen->visibleFrame, primaryMaxY));
}

QRect SwitcherPanel::visibleFrame() const {
    if (displays_)
        return visibleFrameUnderPointer(*displays_);
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : noScreenArea;
}

SwitcherPanel::SwitcherPanel(std::string accessibilityLabel, SwitcherView::Accent accent,
                             bool badgeUsesAccent, SwitcherView::Localize localize)
    : accessibilityLabel_(std::move(accessibilityLabel)) {
    // Created without a parent: the layout in buildWindow() hands it to the window, which from
    // then on would delete it along with itself.
    view_ = new SwitcherView(model_, std::move(accent), badgeUsesAccent, std::move(localize));
    buildWindow();
}

// The view outlives the windows: each new window takes it over, with the same label.
void SwitcherPanel::buildWindow() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                     Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
    // A pop-up-level window that never takes the keys: showing it activates nothing.
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAccessibleName(QString::fromStdString(accessibilityLabel_));
    window_->setWindowTitle(QString::fromStdString(accessibilityLabel_));
    auto *layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // Level and Space behaviour belong to one native window, so each newly built one needs them
    // set again.
    applyLevels();
}

void SwitcherPanel::setLevelsWith(Platform::OwnWindows *windows) {
    ownWindows_ = windows;
    applyLevels();
}

void SwitcherPanel::applyLevels() {
    if (!ownWindows_)
        return;
    const auto number = static_cast<std::uint32_t>(window_->winId());
    ownWindows_->setLevel(number, SystemValues::WindowLevel::PopUpMenu);
    ownWindows_->setCollectionBehavior(number, SystemValues::CollectionBehavior::MoveToActiveSpace |
                                                   SystemValues::CollectionBehavior::IgnoresCycle |
                                                   SystemValues::CollectionBehavior::FullScreenAuxiliary);
}

void SwitcherPanel::followSpaces(Platform::Workspace &workspace) {
    // The callback only notes the change, so a session that is open keeps its window; the rebuild
    // waits for the next show().
    spaceObserver_ =
        workspace.observe(Platform::WorkspaceNotification::activeSpaceDidChange,
                          [this](const Platform::ApplicationRef &) { needsSpaceRebuild_ = true; });
}

void SwitcherPanel::rebuildForCurrentSpaceIfNeeded() {
    // Reading the flag also clears it, so several Space changes between two sessions cost one
    // rebuild.
    if (!std::exchange(needsSpaceRebuild_, false))
        return;
    window_->hide();
    // Must come before buildWindow(), which destroys the old window: a view still parented to it
    // would be deleted too.
    view_->setParent(nullptr);
    buildWindow();
}

SwitcherPanel::~SwitcherPanel() {
    // Members are destroyed after this body, so dropping the callback first keeps a late model
    // change from running it during teardown.
    model_.onChange = nullptr;
}

QRect SwitcherPanel::frameFor(std::size_t tiles, QRect area, bool &needsScrolling) {
    // The minimum wins over the margin, so on a very narrow area the frame can be wider than the
    // area and stick out equally on both sides.
    const int available = std::max(area.width() - margin, minimumWidth);
    const int wanted = static_cast<int>(tiles) * SwitcherView::tileWidth + stripExtra;
    needsScrolling = available < wanted;
    // With 1000 available and 1300 wanted, the width is 1000 and the strip scrolls; with 800
    // wanted, it is 800 and does not. An 800-wide frame in a 1200-wide area starting at 0 gets x =
    // 200.
    const int width = std::min(available, wanted);
    return {area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height};
}

void SwitcherPanel::resize(std::size_t tiles) {
    bool needsScrolling = false;
    const QRect frame = frameFor(tiles, visibleFrame(), needsScrolling);
    model_.setNeedsSelectionScrolling(needsScrolling);
    window_->setGeometry(frame);
}

void SwitcherPanel::show(const SwitchSession &session, const IconMap &icons) {
    rebuildForCurrentSpaceIfNeeded();
    model_.setIcons(icons);
    model_.setFailedID(std::nullopt);
    resize(session.apps().size());
    model_.setSession(session);
    // Set before present(), which returns at once while this is false.
    presented_ = true;
    present();
    verifyOnScreen(presentChecks);
}

void SwitcherPanel::update(const SwitchSession &session) {
    // Read before setSession() replaces the old session. A mere move of the selection keeps the
    // count, so the window stays where it is even if the pointer has gone to another display.
    const auto before = model_.session().apps().size();
    if (session.apps().size() != before)
        resize(session.apps().size());
    model_.setSession(session);
    present();
}

void SwitcherPanel::update(const IconMap &icons) {
    model_.setIcons(icons);
    present();
}

void SwitcherPanel::hide() {
    presented_ = false;
    window_->hide();
}

void SwitcherPanel::present() {
    if (!presented_)
        return;
    window_->show();
    window_->raise();
    // Paints at once instead of waiting for the event loop to deliver a paint event.
    view_->repaint();
}

// The window system may drop a window shown in the middle of a Space or display change: look
// again shortly after showing, and present again if it is not there.
void SwitcherPanel::verifyOnScreen(int attempts) {
    if (!presented_ || attempts <= 0)
        return;
    // The window is the timer's context, so replacing it drops the pending check; the weak pointer
    // lets the callback notice that the panel itself is gone before touching its members.
    std::weak_ptr<int> alive = lifetime_;
    QTimer::singleShot(presentCheckMilliseconds, window_.get(), [this, alive, attempts] {
        if (!alive.lock() || !presented_)
            return;
        if (!isOnScreen(windows_, *window_)) {
            present();
            // Each retry uses up one attempt, and a window found on screen ends the chain early.
            verifyOnScreen(attempts - 1);
        }
    });
}

std::int64_t SwitcherPanel::windowNumber() const {
    const auto *handle = window_->windowHandle();
    return handle ? static_cast<std::int64_t>(handle->winId()) : 0;
}

bool SwitcherPanel::isOnScreen(Platform::WindowList *windows, const QWidget &window) {
    const auto *handle = window.windowHandle();
    const auto number = handle ? static_cast<std::uint32_t>(handle->winId()) : 0u;
    // Without a window list the answer is no, so verifyOnScreen() keeps presenting until its
    // attempts run out.
    if (!windows || number == 0)
        return false;
    const auto list = windows->window(number);
    return list && std::any_of(list->begin(), list->end(),
                               [](const Platform::WindowInfo &entry) { return entry.onScreen; });
}

// Through a temporary file and a rename: a picture never goes out through a link planted at its
// name, and a reader never sees half of one.
bool SwitcherPanel::capture(const std::filesystem::path &file) const {
    // Renders the view itself rather than copying the screen, so nothing lying over the panel gets
    // into the picture.
    const QImage image = view_->grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return false;
    try {
        Base::Files::writeAtomically(file, std::string_view(png.constData(), std::size_t(png.size())));
    } catch (const Base::Error &) {
        // A failed write is reported like a failed encoding; exceptions of other types pass on to
        // the caller.
        return false;
    }
    return true;
}

} // namespace VontrelCore

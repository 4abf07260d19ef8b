/*
 * Shows the session's composited screen in a widget and turns the widget's input into control
 * commands. A timer drives refresh, which stores the bounds and picture that painting and the
 * mapping of points rely on. A press is offered to the menu-bar strip, then to the parts the
 * desktop draws, and only then sent as a mouse button. What took the press is remembered, so that
 * the release goes to the same place. Losing focus ends all of these pending states, as their
 * releases may not arrive here.
 */
#include "ViewerWindow.h"

#include "SimDesktop/Client/Client.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <map>

namespace SimDesktopViewer {

namespace {

// Linux input key numbers → the session's ANSI virtual key codes, so the session's own keyboard
// layout decides what a key types.
const std::map<int, int> &keyTable() {
    // Keys without an entry are ignored. Code 0 is a real key (Linux 30), so a failed lookup has
    // to be told by a negative number.
    static const std::map<int, int> table = {
        {1, 53},    {2, 18},    {3, 19},    {4, 20},    {5, 21},    {6, 23},    {7, 22},    {8, 26},
        {9, 28},    {10, 25},   {11, 29},   {12, 27},   {13, 24},   {14, 51},   {15, 48},   {16, 12},
        {17, 13},   {18, 14},   {19, 15},   {20, 17},   {21, 16},   {22, 32},   {23, 34},   {24, 31},
        {25, 35},   {26, 33},   {27, 30},   {28, 36},   {29, 59},   {30, 0},    {31, 1},    {32, 2},
        {33, 3},    {34, 5},    {35, 4},    {36, 38},   {37, 40},   {38, 37},   {39, 41},   {40, 39},
        {41, 50},   {42, 56},   {43, 42},   {44, 6},    {45, 7},    {46, 8},    {47, 9},    {48, 11},
        {49, 45},   {50, 46},   {51, 43},   {52, 47},   {53, 44},   {54, 60},   {56, 58},   {57, 49},
        {58, 57},   {59, 122},  {60, 120},  {61, 99},   {62, 118},  {63, 96},   {64, 97},   {65, 98},
        {66, 100},  {67, 101},  {68, 109},  {87, 103},  {88, 111},  {96, 76},   {97, 62},   {100, 61},
        {102, 115}, {103, 126}, {104, 116}, {105, 123}, {106, 124}, {107, 119}, {108, 125}, {109, 121},
        {111, 117}, {125, 55},  {126, 54},
    };
    return table;
}

// Buttons apart from left and right share one name, and so one entry in the held and strip
// records.
std::string buttonName(Qt::MouseButton b) {
    return b == Qt::LeftButton ? "left" : b == Qt::RightButton ? "right" : "other";
}

} // namespace

ViewerWindow::ViewerWindow(SimDesktop::Client &control, Compositor &compositor, bool swapControlAndSuper)
    : control_(control), compositor_(compositor), swap_(swapControlAndSuper) {
    setWindowTitle(QStringLiteral("Simulated desktop"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is down, and the session's pointer
    // would not follow a plain hover.
    setMouseTracking(true);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_.start(33);
    // The first refresh has to come before resize, which takes its size from the bounds refresh
    // stores.
    refresh();
    resize(bounds_.size().toSize().boundedTo(QSize(1600, 1000)));
}

void ViewerWindow::refresh() {
    try {
        bounds_ = compositor_.bounds();
        frame_ = compositor_.render(devicePixelRatioF(), true);
        update();
    } catch (const SimDesktop::ClientError &e) {
        std::fprintf(stderr, "simdesk-viewer: the session is gone: %s\n", e.what());
        close();
    } catch (const std::length_error &e) {
        std::fprintf(stderr, "simdesk-viewer: %s\n", e.what());
        close();
    }
}

// The largest centred rectangle with the session's proportions. Bounds of 1600 x 1000 in a 1000 x
// 1000 widget give a scale of 0.625 and a picture of 1000 x 625, with 187.5 left black above and
// below. Empty bounds would divide by zero, so they give the whole widget.
QRectF ViewerWindow::target() const {
    if (bounds_.isEmpty())
        return rect();
    const double s = std::min(width() / bounds_.width(), height() / bounds_.height());
    const QSizeF size = bounds_.size() * s;
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// Undoes the scaling of target: in the example there, widget point (500, 500) becomes (500, 312.5)
// / 0.625 = (800, 500) from the bounds' corner.
QPointF ViewerWindow::sessionPoint(QPointF p) const {
    const QRectF t = target();
    const double s = t.width() / bounds_.width();
    QPointF at = bounds_.topLeft() + (p - t.topLeft()) / s;
    // Points on the black margins move to the nearest edge. The far edge lies outside the screen,
    // so a width of 1600 from 0 ends at 1599.
    at.setX(std::clamp(at.x(), bounds_.left(), bounds_.right() - 1));
    at.setY(std::clamp(at.y(), bounds_.top(), bounds_.bottom() - 1));
    return at;
}

void ViewerWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target(), frame_);
}

// A command that fails is reported and dropped, so the handlers' later commands and state changes
// still happen.
void ViewerWindow::send(const std::vector<std::string> &argv) {
    try {
        control_.control(argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "simdesk-viewer: %s\n", e.what());
    }
}

int ViewerWindow::macKey(QKeyEvent *event) const {
    // X key codes are the Linux input numbers plus 8.
    const int linux = int(event->nativeScanCode()) - 8;
    auto it = keyTable().find(linux);
    if (it == keyTable().end())
        return -1;
    int code = it->second;
    // The swap works on session codes, after the lookup: Linux 29 gives 59, which becomes 55.
    // Press and release both come through here and so agree on the code.
    if (swap_) {
        static const std::map<int, int> swapped = {{59, 55}, {55, 59}, {62, 54}, {54, 62}};
        if (auto s = swapped.find(code); s != swapped.end())
            code = s->second;
    }
    return code;
}

void ViewerWindow::keyPressEvent(QKeyEvent *event) {
    const int code = macKey(event);
    if (code < 0)
        return;
    // Auto-repeat sends further downs, but the set holds the code once. Repeated releases are
    // skipped below, so a hold ends in a single up.
    heldKeys_.insert(code);
    send({"key", "down", std::to_string(code)});
}

void ViewerWindow::keyReleaseEvent(QKeyEvent *event) {
    const int code = macKey(event);
    if (code < 0 || event->isAutoRepeat())
        return;
    heldKeys_.erase(code);
    send({"key", "up", std::to_string(code)});
}

bool ViewerWindow::pressOnStrip(QPointF at, const std::string &button) {
    const StripLayout &strip = compositor_.layout().strip;
    if (!strip.bar.contains(at))
        return false;
    for (std::size_t i = 0; i < strip.items.size(); ++i) {
        if (!strip.items[i].contains(at) || button == "other")
            continue;
        // Keeps the item's index per button, as the release may come when the pointer is
        // elsewhere.
        stripPresses_[button] = i;
        send({"statusbar", "click", std::to_string(i), button, "--phase", "down"});
        return true;
    }
    for (std::size_t i = 0; i < strip.titles.size(); ++i)
        if (strip.titles[i].contains(at) && button == "left") {
            // The command gets the title's bottom left corner instead of the press point.
            const QRectF &title = strip.titles[i];
            send({"menubar", "click", std::to_string(i), "--at", std::to_string(title.left()),
                  std::to_string(title.bottom())});
        }
    return true;
}

bool ViewerWindow::pressOnDesktop(QPointF at, Qt::MouseButton button) {
    const Press press = compositor_.layout().pressAt(at);
    if (press.target == Press::Target::Session)
        return false;
    // Other buttons are swallowed without a record, and mouseReleaseEvent drops their release in
    // turn.
    if (button != Qt::LeftButton)
        return true;
    if (press.target == Press::Target::Command) {
        desktopPress_ = press;
        return true;
    }
    // A title bar: the window's application comes forward with this window in front.
    send({"activate", std::to_string(press.owner)});
    send({"window", "raise", std::to_string(press.windowId)});
    // The press carries only the window's number, so its content corner is looked up here. A title
    // bar lies above the content, so the offset's y is negative: content at (100, 128) pressed at
    // (150, 114) gives (50, -14).
    for (const auto &w : compositor_.layout().windows)
        if (w.windowId() == press.windowId)
            titleDrag_ = {press.windowId, at - w.content().topLeft()};
    return true;
}

// Takes the left release that belongs to a press taken by pressOnDesktop, even when it runs
// nothing, so the session gets no up without a down.
bool ViewerWindow::releaseOnDesktop(QPointF at, Qt::MouseButton button) {
    if (button != Qt::LeftButton || (!desktopPress_ && !titleDrag_))
        return false;
    // The whole press is compared, command and window included, so letting go on another button or
    // tile cancels the click.
    if (desktopPress_ && compositor_.layout().pressAt(at) == *desktopPress_ &&
        !desktopPress_->command.empty())
        send(desktopPress_->command);
    desktopPress_.reset();
    titleDrag_.reset();
    return true;
}

void ViewerWindow::mousePressEvent(QMouseEvent *event) {
    const QPointF at = sessionPoint(event->position());
    // The pointer is moved first, so the button goes down at this point and not at the last
    // reported one.
    send({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
    const std::string b = buttonName(event->button());
    if (pressOnStrip(at, b) || pressOnDesktop(at, event->button()))
        return;
    // Only buttons whose down is sent to the session are recorded, which is what lets the release
    // tell them apart.
    heldButtons_.insert(b);
    send({"mouse", "down", b});
}

void ViewerWindow::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF at = sessionPoint(event->position());
    send({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
    const std::string b = buttonName(event->button());
    if (releaseOnDesktop(at, event->button()))
        return;
    if (auto press = stripPresses_.find(b); press != stripPresses_.end()) {
        send({"statusbar", "click", std::to_string(press->second), b, "--phase", "up"});
        stripPresses_.erase(press);
        return;
    }
    // The same holds for a right or other press on a title bar, a window button or the Dock.
    if (!heldButtons_.erase(b))
        return; // went down on the strip
    send({"mouse", "up", b});
}

void ViewerWindow::mouseMoveEvent(QMouseEvent *event) {
    const QPointF at = sessionPoint(event->position());
    send({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
    if (titleDrag_) {
        // Taking the offset away keeps the grabbed spot under the pointer: with (50, -14), a move
        // to (250, 214) puts the content at (200, 228).
        const QPointF origin = at - titleDrag_->second;
        send({"window", "move", std::to_string(titleDrag_->first), std::to_string(origin.x()),
              std::to_string(origin.y())});
    }
}

void ViewerWindow::wheelEvent(QWheelEvent *event) {
    if (!event->pixelDelta().isNull())
        send({"scroll", "pixels", std::to_string(event->pixelDelta().y()),
              std::to_string(event->pixelDelta().x())});
    else
        send({"scroll", "lines", std::to_string(event->angleDelta().y() / 120),
              std::to_string(event->angleDelta().x() / 120)});
}

void ViewerWindow::focusOutEvent(QFocusEvent *) {
    // Without these ups the session would go on seeing the keys and buttons as held.
    for (int code : heldKeys_)
        send({"key", "up", std::to_string(code)});
    heldKeys_.clear();
    for (const auto &b : heldButtons_)
        send({"mouse", "up", b});
    heldButtons_.clear();
    stripPresses_.clear(); // a press on an item that never ends acts on nothing
    desktopPress_.reset();
    titleDrag_.reset();
}

} // namespace SimDesktopViewer

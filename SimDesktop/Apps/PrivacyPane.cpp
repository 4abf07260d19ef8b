/*
 * Keeps a window whose content is a picture of the trust list, exported again whenever the pane
 * repaints. Input goes through focus and flip; flip sends the change over the control connection
 * and then reads the rows back, so the switches show the session's answer, not a local guess.
 * Reading, comparing and drawing are chained as refresh, readRows, repaint and picture. Until
 * paint has been called, repaint does nothing, so open may come first and still have its rows
 * ready.
 */
#include "PrivacyPane.h"

#include "Artwork.h"
#include "PrivacyPaneLayout.h"
#include "PrivacyPaneTexts.h"

#include "SimDesktop/Frames/FrameExport.h"
#include "SimDesktop/Protocol/SystemValues.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <set>

namespace SimDesktopApps {

namespace Layout = PrivacyPaneLayout;

namespace {

namespace Texts = PrivacyPaneTexts;
namespace KeyCode = SimDesktop::KeyCode;
namespace Flag = SimDesktop::EventFlag;

} // namespace

PrivacyPane::PrivacyPane(SimDesktop::Client &client, std::filesystem::path frames)
    : client_(client), frames_(std::move(frames)) {
    // Only set up here; the first repaint that draws starts the timer and closed stops it.
    poll_.setInterval(1000);
    connect(&poll_, &QTimer::timeout, this, [this] { refresh(false); });
}

void PrivacyPane::open(const SimDesktop::Display &display) {
    const SimDesktop::Rect &visible = display.cgVisibleFrame;
    scale_ = display.scale;
    // Made on the first open and kept after the window closes. If connecting fails, control_ stays
    // null and the next open tries again.
    if (!control_) {
        // The control socket lies beside the applications' one, as the control tool finds it.
        SimDesktop::Client::Options options;
        options.socketPath = (std::filesystem::path(client_.socketPath()).parent_path() / "control").string();
        options.role = SimDesktop::Role::Control;
        options.autoStart = false;
        try {
            control_ = std::make_unique<SimDesktop::Client>(options);
        } catch (const std::exception &e) {
            client_.log("com.apple.systempreferences", "standin", "error",
                        std::string("no control connection, the list stays empty: ") + e.what());
        }
    }
    if (!window_) {
        // Centred across, with a third of the spare height above: 300 points to spare put the
        // window 100 below the top of the visible frame.
        const SimDesktop::Rect frame{visible.x + (visible.width - Layout::width) / 2,
                                     visible.y + (visible.height - Layout::height) / 3, Layout::width,
                                     Layout::height};
        window_ = client_.createWindow(frame, 0, false, Texts::windowTitle);
        frame_ = frame;
    } else {
        client_.updateWindow(window_, {{"minimised", false}, {"orderFront", true}});
    }
    client_.activate(client_.ownPid(), true);
    refresh(true);
}

// The exported picture is found by the window's number, so it is removed before window_ becomes 0.
// From then on refresh and repaint return at once, until open makes a new window.
void PrivacyPane::closed() {
    client_.closeWindow(window_);
    SimDesktopFrames::FrameExport::remove(frames_, window_);
    window_ = 0;
    focusedPid_ = 0;
    ring_ = false;
    poll_.stop();
}

void PrivacyPane::pressed(SimDesktop::Point at) {
    // int() rounds towards zero, so a press half a row above the list gives -0.5 and index 0. The
    // test of `at.y` below is what keeps such a press from flipping the first row.
    const int index = int((at.y - Layout::firstRowTop) / Layout::rowHeight);
    if (at.y < Layout::firstRowTop || index >= int(rows_.size()) || at.x < Layout::margin ||
        at.x > Layout::width - Layout::margin)
        return;
    // Focus comes first because flip reads the rows again, after which the same index may belong
    // to another application.
    focus(std::size_t(index), false);
    flip(std::size_t(index));
}

// Tab goes round the ends while the arrows stop there. Space with no focused row falls through to
// false, as do these keys with other modifiers.
bool PrivacyPane::keyDown(std::uint16_t code, std::uint64_t flags) {
    const std::uint64_t modifiers = flags & Flag::ModifierMask;
    if (code == KeyCode::Tab && (modifiers == 0 || modifiers == Flag::Shift))
        moveFocus(modifiers ? -1 : 1, true);
    else if ((code == KeyCode::DownArrow || code == KeyCode::UpArrow) && modifiers == 0)
        moveFocus(code == KeyCode::UpArrow ? -1 : 1, false);
    else if (code == KeyCode::Space && modifiers == 0 && focusedRow())
        flip(*focusedRow());
    else
        return false;
    return true;
}

// A pid of 0 stands for no focus. When the focused application has left the list the result is
// empty, but focusedPid_ is kept, so the focus returns if its row does.
std::optional<std::size_t> PrivacyPane::focusedRow() const {
    const auto it =
        std::find_if(rows_.begin(), rows_.end(), [&](const Row &row) { return row.pid == focusedPid_; });
    if (!focusedPid_ || it == rows_.end())
        return std::nullopt;
    return std::size_t(it - rows_.begin());
}

void PrivacyPane::flip(std::size_t row) {
    if (row >= rows_.size() || !control_)
        return;
    // A reference into rows_, valid only until the refresh below replaces the rows.
    const Row &chosen = rows_[row];
    try {
        control_->control({"trust", chosen.trusted ? "revoke" : "grant", std::to_string(chosen.pid)});
    } catch (const std::exception &e) {
        client_.log("com.apple.systempreferences", "standin", "error",
                    std::string("could not change trust: ") + e.what());
    }
    // Runs after a failure too, so the switch is drawn in the state the session reports.
    refresh(true);
}

void PrivacyPane::focus(std::size_t row, bool ring) {
    if (row >= rows_.size())
        return;
    focusedPid_ = rows_[row].pid;
    ring_ = ring;
    repaint();
}

void PrivacyPane::moveFocus(int step, bool wrap) {
    if (rows_.empty())
        return;
    const int count = int(rows_.size());
    const auto now = focusedRow();
    // Without a focus, a forward step enters at the first row and a backward one at the last.
    int next = now ? int(*now) + step : (step > 0 ? 0 : count - 1);
    // With 3 rows, wrapping takes 2 + 1 to 0 and 0 - 1 to 2. The added count is needed because -1
    // % 3 is -1 in C++; without `wrap` the same steps stay at 2 and 0.
    next = wrap ? (next % count + count) % count : std::clamp(next, 0, count - 1);
    focus(std::size_t(next), true);
}

void PrivacyPane::paint(bool dark) {
    dark_ = dark;
    // Set before the refresh, whose repaint would otherwise return without drawing.
    painting_ = true;
    refresh(true);
}

// The applications still running that asked for trust, once each, in the order they first asked.
std::vector<PrivacyPane::Row> PrivacyPane::readRows() {
    std::vector<Row> rows;
    if (!control_)
        return rows;
    try {
        const nlohmann::json apps = control_->control({"apps"});
        std::set<std::string> listed;
        for (const auto &prompt : control_->control({"trust", "prompts"})) {
            const std::int32_t pid = prompt.value("pid", 0);
            // A prompt whose pid matches no running application adds no row.
            for (const auto &app : apps) {
                if (app.value("pid", 0) != pid)
                    continue;
                // An application that prompted twice yields the same key again, and the break
                // moves on to the next prompt.
                const std::string key = app.value("bundleId", std::string()) + "#" + std::to_string(pid);
                if (!listed.insert(key).second)
                    break;
                const bool trusted =
                    control_->control({"trust", "check", std::to_string(pid)}).value("trusted", false);
                rows.push_back({pid, app.value("localizedName", std::string()),
                                app.value("bundleId", std::string()), trusted});
            }
        }
    } catch (const std::exception &) {
        // A session going away leaves the last rows on screen.
        return rows_;
    }
    return rows;
}

// The timer passes false and redraws only when a row differs. Callers that need a new picture even
// with the same rows, such as paint after a change of appearance, pass true.
void PrivacyPane::refresh(bool force) {
    if (!window_)
        return;
    std::vector<Row> rows = readRows();
    if (!force && rows == rows_)
        return;
    rows_ = std::move(rows);
    repaint();
}

void PrivacyPane::repaint() {
    if (!painting_ || !window_)
        return;
    if (!SimDesktopFrames::FrameExport::write(frames_, window_, picture()))
        client_.log("com.apple.systempreferences", "standin", "error", "could not export the pane's picture");
    // Started even if the export failed, so later changes are still looked for.
    if (!poll_.isActive())
        poll_.start();
}

QImage PrivacyPane::picture() const {
    const QColor ink = dark_ ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x1D, 0x1D, 0x1F);
    const QColor faint = dark_ ? QColor(0x98, 0x98, 0x9D) : QColor(0x6E, 0x6E, 0x73);
    const QColor card = dark_ ? QColor(0x2B, 0x2B, 0x2D) : QColor(0xF5, 0xF5, 0xF7);
    QImage image(QSize(int(Layout::width * scale_), int(Layout::height * scale_)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale_);
    image.fill(dark_ ? QColor(0x1E, 0x1E, 0x1E) : Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double inner = Layout::innerWidth;
    p.setPen(ink);
    p.setFont(Artwork::uiFont(20, true));
    p.drawText(QRectF(Layout::margin, Layout::headingTop, inner, Layout::textHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(Texts::heading));
    p.setPen(faint);
    p.setFont(Artwork::uiFont(13));
    p.drawText(QRectF(Layout::margin, Layout::explanationTop, inner, Layout::textHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(Texts::explanation));
    double y = Layout::firstRowTop;
    if (rows_.empty()) {
        p.drawText(QRectF(Layout::margin, y, inner, Layout::rowHeight), Qt::AlignCenter,
                   QString::fromUtf8(Texts::empty));
        y += Layout::rowHeight;
    }
    for (const Row &row : rows_) {
        const QRectF band(Layout::margin, y, inner, Layout::rowHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(card);
        // One point off the top and bottom leaves a gap of two between neighbouring cards.
        p.drawRoundedRect(band.adjusted(0, 1, 0, -1), 8, 8);
        p.setPen(ink);
        p.setFont(Artwork::uiFont(14));
        const QString name = QString::fromStdString(row.title());
        p.drawText(band.adjusted(14, 0, -80, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        // The row's index comes from its address within rows_, so the loop has to bind by
        // reference; a copy would give a meaningless difference.
        const QRectF track(Layout::switchLeft, Layout::switchTop(int(&row - rows_.data())),
                           Layout::switchWidth, Layout::switchHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(row.trusted ? QColor(0x34, 0xC7, 0x59)
                               : (dark_ ? QColor(0x48, 0x48, 0x4A) : QColor(0xD1, 0xD1, 0xD6)));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // The knob keeps 2 points from the track's edge: a track 22 high gets a knob of 18,
        // starting 20 left of the right end when trusted.
        const double knob = track.height() - 4;
        p.setBrush(Qt::white);
        p.drawEllipse(
            QRectF(row.trusted ? track.right() - 2 - knob : track.left() + 2, track.top() + 2, knob, knob));
        if (ring_ && row.pid == focusedPid_) {
            // The system's focus ring: a wide band of the accent colour just outside the control.
            p.setPen(QPen(QColor(0x00, 0x64, 0xE1), 3));
            p.setBrush(Qt::NoBrush);
            // The 3-point pen is centred 3.5 outside the track, so the band covers 2 to 5 points
            // out and leaves a thin gap around the switch.
            const QRectF ring = track.adjusted(-3.5, -3.5, 3.5, 3.5);
            p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        }
        y += Layout::rowHeight;
    }
    p.setPen(faint);
    p.setFont(Artwork::uiFont(12));
    p.drawText(QRectF(Layout::margin, Layout::footerTop(int(rows_.size())), inner, Layout::footerHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(Texts::footer));
    return image;
}

} // namespace SimDesktopApps

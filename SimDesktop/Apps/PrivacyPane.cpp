#include "PrivacyPane.h"

#include "Artwork.h"
#include "PrivacyPaneLayout.h"

#include "SimDesktop/Frames/FrameExport.h"

#include <QPainter>

#include <set>

namespace SimDesktopApps {

namespace Layout = PrivacyPaneLayout;

namespace {

const std::string PaneTitle = "隐私与安全性";

} // namespace

PrivacyPane::PrivacyPane(SimDesktop::Client &client, std::filesystem::path frames)
    : client_(client), frames_(std::move(frames)) {
    poll_.setInterval(1000);
    connect(&poll_, &QTimer::timeout, this, [this] { refresh(false); });
}

void PrivacyPane::open(const SimDesktop::Display &display) {
    const SimDesktop::Rect &visible = display.cgVisibleFrame;
    scale_ = display.scale;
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
        const SimDesktop::Rect frame{visible.x + (visible.width - Layout::width) / 2,
                                     visible.y + (visible.height - Layout::height) / 3, Layout::width,
                                     Layout::height};
        window_ = client_.createWindow(frame, 0, false, PaneTitle);
    } else {
        client_.updateWindow(window_, {{"minimised", false}, {"orderFront", true}});
    }
    client_.activate(client_.ownPid(), true);
    refresh(true);
}

void PrivacyPane::closed() {
    client_.closeWindow(window_);
    SimDesktopFrames::FrameExport::remove(frames_, window_);
    window_ = 0;
    poll_.stop();
}

void PrivacyPane::pressed(SimDesktop::Point at) {
    const int index = int((at.y - Layout::firstRowTop) / Layout::rowHeight);
    if (at.y < Layout::firstRowTop || index >= int(rows_.size()) || at.x < Layout::margin ||
        at.x > Layout::width - Layout::margin)
        return;
    const Row &row = rows_[std::size_t(index)];
    try { // rows exist only with a control connection
        control_->control({"trust", row.trusted ? "revoke" : "grant", std::to_string(row.pid)});
    } catch (const std::exception &e) {
        client_.log("com.apple.systempreferences", "standin", "error",
                    std::string("could not change trust: ") + e.what());
    }
    refresh(true);
}

void PrivacyPane::paint(bool dark) {
    dark_ = dark;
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
            for (const auto &app : apps) {
                if (app.value("pid", 0) != pid)
                    continue;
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

void PrivacyPane::refresh(bool force) {
    if (!window_)
        return;
    std::vector<Row> rows = readRows();
    if (!force && rows == rows_)
        return;
    rows_ = std::move(rows);
    if (!painting_)
        return;
    if (!SimDesktopFrames::FrameExport::write(frames_, window_, picture()))
        client_.log("com.apple.systempreferences", "standin", "error", "could not export the pane's picture");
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
    const double inner = Layout::width - 2 * Layout::margin;
    p.setPen(ink);
    p.setFont(Artwork::uiFont(20, true));
    p.drawText(QRectF(Layout::margin, 20, inner, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("辅助功能"));
    p.setPen(faint);
    p.setFont(Artwork::uiFont(13));
    p.drawText(QRectF(Layout::margin, 54, inner, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("允许下面的应用控制你的电脑。"));
    double y = Layout::firstRowTop;
    if (rows_.empty()) {
        p.drawText(QRectF(Layout::margin, y, inner, Layout::rowHeight), Qt::AlignCenter,
                   QStringLiteral("还没有应用请求控制你的电脑。"));
        y += Layout::rowHeight;
    }
    for (const Row &row : rows_) {
        const QRectF band(Layout::margin, y, inner, Layout::rowHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(card);
        p.drawRoundedRect(band.adjusted(0, 1, 0, -1), 8, 8);
        p.setPen(ink);
        p.setFont(Artwork::uiFont(14));
        const QString name = QString::fromStdString(row.name.empty() ? row.bundleId : row.name);
        p.drawText(band.adjusted(14, 0, -80, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        const QRectF track(Layout::switchCentreX - Layout::switchWidth / 2,
                           Layout::rowCentreY(int(&row - rows_.data())) - Layout::switchHeight / 2,
                           Layout::switchWidth, Layout::switchHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(row.trusted ? QColor(0x34, 0xC7, 0x59)
                               : (dark_ ? QColor(0x48, 0x48, 0x4A) : QColor(0xD1, 0xD1, 0xD6)));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double knob = track.height() - 4;
        p.setBrush(Qt::white);
        p.drawEllipse(
            QRectF(row.trusted ? track.right() - 2 - knob : track.left() + 2, track.top() + 2, knob, knob));
        y += Layout::rowHeight;
    }
    p.setPen(faint);
    p.setFont(Artwork::uiFont(12));
    p.drawText(
        QRectF(Layout::margin, y + 16, inner, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        QStringLiteral(
            "打开开关即允许该应用控制你的电脑。也可以在终端中运行：\nsimdesk trust grant <应用的标识符>"));
    return image;
}

} // namespace SimDesktopApps

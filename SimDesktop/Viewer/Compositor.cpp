#include "Compositor.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Qt/FrameExport.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

namespace SimDesktopViewer {

namespace {

QRectF rectOf(const nlohmann::json &f) {
    return QRectF(f.at(0).get<double>(), f.at(1).get<double>(), f.at(2).get<double>(), f.at(3).get<double>());
}

} // namespace

QRectF Compositor::bounds() {
    QRectF all;
    for (const auto &d : control_.control({"displays"}))
        all = all.united(rectOf(d.at("cgFrame")));
    return all;
}

QImage Compositor::render(double scale, bool withPointer) {
    const nlohmann::json displays = control_.control({"displays"});
    const nlohmann::json windows = control_.control({"window", "list"});
    const nlohmann::json front = control_.control({"front"});
    const bool dark = control_.control({"config", "get", "appearance"}) == "dark";
    QRectF all;
    for (const auto &d : displays)
        all = all.united(rectOf(d.at("cgFrame")));
    QImage image((all.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    p.translate(-all.topLeft());

    for (const auto &d : displays) {
        const QRectF frame = rectOf(d.at("cgFrame"));
        QLinearGradient desktop(frame.topLeft(), frame.bottomRight());
        desktop.setColorAt(0, QColor(0x2E, 0x5C, 0x8A));
        desktop.setColorAt(1, QColor(0x1B, 0x2A, 0x49));
        p.fillRect(frame, desktop);
    }

    // Back to front: the list comes front to back.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto &w = *it;
        if (!w.value("visible", false) || w.value("minimised", false) || w.value("hiddenWithApp", false))
            continue;
        const QRectF frame = rectOf(w.at("frame"));
        if (auto pixels = SimDesktopQt::FrameExport::read(frames_, w.at("windowId").get<std::uint32_t>())) {
            p.drawImage(frame, *pixels);
        } else {
            p.fillRect(frame, dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC));
            p.setPen(dark ? Qt::white : Qt::black);
            p.drawText(frame.adjusted(8, 4, -8, -4), Qt::AlignTop | Qt::AlignLeft,
                       QString::fromStdString(w.value("title", std::string())));
        }
    }

    // The menu-bar strip of the primary display, above every window.
    if (!displays.empty()) {
        const QRectF frame = rectOf(displays[0].at("cgFrame"));
        const QRectF visible = rectOf(displays[0].at("cgVisibleFrame"));
        const QRectF bar(frame.x(), frame.y(), frame.width(), visible.y() - frame.y());
        if (bar.height() > 0) {
            p.fillRect(bar, dark ? QColor(0x1E, 0x1E, 0x1E, 0xCC) : QColor(0xF6, 0xF6, 0xF6, 0xCC));
            QFont font(QStringLiteral("Noto Sans CJK SC"));
            font.setPixelSize(13);
            font.setBold(true);
            p.setFont(font);
            p.setPen(dark ? Qt::white : Qt::black);
            const std::string name =
                front.is_object() ? front.value("localizedName", std::string()) : std::string();
            p.drawText(bar.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromStdString(name));
        }
    }

    if (withPointer) {
        const auto pointer = control_.control({"pointer"});
        const QPointF at(pointer.at("x").get<double>(), pointer.at("y").get<double>());
        QPainterPath arrow;
        arrow.moveTo(at);
        arrow.lineTo(at + QPointF(0, 16));
        arrow.lineTo(at + QPointF(4.5, 12));
        arrow.lineTo(at + QPointF(11, 11));
        arrow.closeSubpath();
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::black);
        p.drawPath(arrow);
    }
    return image;
}

} // namespace SimDesktopViewer

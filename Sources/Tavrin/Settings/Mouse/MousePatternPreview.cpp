/*
 * Draws a gesture trigger as a line with a dot at its start. The constructor and setTrigger store
 * the pattern and the optional stroke, and paintEvent picks one of them, passes its points through
 * place and strokes the result. The accessible name follows the same choice, so it has to be
 * refreshed whenever the trigger changes.
 */
#include "Tavrin/Settings/Mouse/MousePatternPreview.h"

#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Tavrin {

namespace {

// A span narrower than this counts as this, so a straight line is scaled by its other axis only.
constexpr double minimumSpan = 0.01;

} // namespace

MousePatternPreview::MousePatternPreview(Sorvik::MousePattern pattern,
                                         std::optional<Sorvik::MouseStroke> recordedStroke, QWidget *parent)
    : QWidget(parent), pattern_(pattern), recordedStroke_(std::move(recordedStroke)) {
    setAttribute(Qt::WA_TranslucentBackground);
    updateAccessibleName();
}

void MousePatternPreview::setTrigger(Sorvik::MousePattern pattern,
                                     std::optional<Sorvik::MouseStroke> recordedStroke) {
    pattern_ = pattern;
    recordedStroke_ = std::move(recordedStroke);
    updateAccessibleName();
    update();
}

// For points (0,0) and (1,0) in a 65 by 45 canvas, the width allows a scale of 49 / 1 = 49 and the
// height 29 / 0.01 = 2900. The smaller, 49, is used, and the points land at (8, 22.5) and (57,
// 22.5), just on the margins.
std::vector<QPointF> MousePatternPreview::place(std::span<const Sorvik::MousePoint> points, QSizeF size) {
    // Without points the iterators below would be the end of the span and must not be
    // dereferenced.
    if (points.empty())
        return {};
    const auto [minX, maxX] =
        std::minmax_element(points.begin(), points.end(), [](auto a, auto b) { return a.x < b.x; });
    const auto [minY, maxY] =
        std::minmax_element(points.begin(), points.end(), [](auto a, auto b) { return a.y < b.y; });
    // One scale serves both axes, so the shape keeps its proportions.
    const double scale = std::min((size.width() - 2 * margin) / std::max(maxX->x - minX->x, minimumSpan),
                                  (size.height() - 2 * margin) / std::max(maxY->y - minY->y, minimumSpan));
    // The centre is that of the bounding box, not the average of the points, which would shift
    // unevenly sampled strokes.
    const double cx = (minX->x + maxX->x) / 2;
    const double cy = (minY->y + maxY->y) / 2;
    std::vector<QPointF> placed;
    placed.reserve(points.size());
    for (const auto &p : points)
        placed.emplace_back(size.width() / 2 + scale * (p.x - cx), size.height() / 2 + scale * (p.y - cy));
    return placed;
}

void MousePatternPreview::paintEvent(QPaintEvent *) {
    const std::vector<Sorvik::MousePoint> points =
        recordedStroke_ ? recordedStroke_->points() : pattern_.preview();
    const std::vector<QPointF> placed = place(points, QSizeF(size()));
    if (placed.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(placed.front());
    for (std::size_t i = 1; i < placed.size(); ++i)
        path.lineTo(placed[i]);
    QPen pen(SettingsStyle::accent(*this), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
    // Without a pen the dot keeps its exact diameter; drawn last, it lies on top of the line.
    painter.setPen(Qt::NoPen);
    painter.setBrush(GesturePageKit::systemPink());
    painter.drawEllipse(
        QRectF(placed.front() - QPointF(startDot / 2, startDot / 2), QSizeF(startDot, startDot)));
}

void MousePatternPreview::updateAccessibleName() {
    if (recordedStroke_) {
        setAccessibleName(SettingsStyle::text(recordedLabel));
        return;
    }
    // The first replacement uses up the first placeholder, so the second search finds the next
    // one: title first, then symbol.
    QString format = SettingsStyle::text(patternLabelFormat);
    format.replace(format.indexOf(QStringLiteral("%@")), 2,
                   SettingsStyle::text(std::string(pattern_.title())));
    format.replace(format.indexOf(QStringLiteral("%@")), 2, QString::fromStdString(pattern_.symbol()));
    setAccessibleName(format);
}

} // namespace Tavrin

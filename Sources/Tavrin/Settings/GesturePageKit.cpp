#include "Tavrin/Settings/GesturePageKit.h"

#include "SystemValues/EventConstants.h"

#include <QApplication>
#include <QPalette>

#include <map>

namespace Tavrin::GesturePageKit {

QString glyph(const std::string &symbol) {
    static const std::map<std::string, QString> glyphs{
        {"hand.tap", QStringLiteral("☝")},
        {"hand.tap.fill", QStringLiteral("☝")},
        {"arrow.left", QStringLiteral("←")},
        {"arrow.right", QStringLiteral("→")},
        {"arrow.up", QStringLiteral("↑")},
        {"arrow.down", QStringLiteral("↓")},
        {"arrow.down.right.and.arrow.up.left", QStringLiteral("⤡")},
        {"arrow.up.left.and.arrow.down.right", QStringLiteral("⤢")},
        {"cursorarrow.click", QStringLiteral("⌖")},
        {"cursorarrow.motionlines", QStringLiteral("➶")},
        {"hand.point.left", QStringLiteral("☜")},
        {"hand.point.right", QStringLiteral("☞")},
        {"scribble.variable", QStringLiteral("∿")},
        {"hand.draw", QStringLiteral("☝")},
        {"slider.horizontal.3", QStringLiteral("☰")},
        {"checkmark.shield", QStringLiteral("✓")},
        {"info.circle", QStringLiteral("ⓘ")},
        {"plus", QStringLiteral("+")},
        {"square.grid.2x2.fill", QStringLiteral("▦")},
    };
    const auto found = glyphs.find(symbol);
    return found == glyphs.end() ? QStringLiteral("•") : found->second;
}

bool dark() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The system's own values for light and dark appearance.
QColor systemPink() {
    return dark() ? QColor(255, 55, 95) : QColor(255, 45, 85);
}

QColor systemIndigo() {
    return dark() ? QColor(94, 92, 230) : QColor(88, 86, 214);
}

QColor controlBackground() {
    return dark() ? QColor(30, 30, 30) : QColor(255, 255, 255);
}

void setIdentifier(QObject *control, const QString &identifier) {
    // The property the platform's Accessibility bridge answers "AXIdentifier" from.
    control->setProperty("accessibilityIdentifier", identifier);
}

void setValue(QObject *control, const QVariant &value) {
    // The property the platform's Accessibility bridge answers "AXValue" from.
    control->setProperty("accessibilityValue", value);
}

std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers) {
    using namespace SystemValues::EventFlag;
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= Shift;
    if (modifiers & Qt::MetaModifier)
        flags |= Control;
    if (modifiers & Qt::AltModifier)
        flags |= Alternate;
    if (modifiers & Qt::ControlModifier)
        flags |= Command;
    return flags;
}

} // namespace Tavrin::GesturePageKit

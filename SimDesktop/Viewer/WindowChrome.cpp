/*
 * Works out a window's decoration from its record and keeps it for hit testing, commands and
 * painting. The constructor decides whether there is any decoration at all and places the title
 * bar and buttons; the other methods build on that result. Shadow and frame are separate passes
 * because the window's content belongs between them: the shadow also fills the area under the
 * window, while the buttons may lie on top of the content.
 */
#include "WindowChrome.h"

#include "JsonRect.h"

#include "SimDesktop/Protocol/WindowMessages.h"

#include <QFont>

namespace SimDesktopViewer {

namespace {

namespace Style = SimDesktop::WindowWire::Style;

constexpr double ButtonDiameter = 12;
constexpr double ButtonSpacing = 20;
constexpr double ButtonInset = 14; // from the window's left edge to the close button's centre
constexpr double ShadowReach = 14;

} // namespace

// The window's number and frame must be in the record, or at throws; the other fields fall back to
// defaults.
WindowChrome::WindowChrome(const nlohmann::json &record)
    : windowId_(record.at("windowId").get<std::uint32_t>()), owner_(record.value("ownerPid", 0)),
      content_(rectOf(record.at("frame"))),
      title_(QString::fromStdString(record.value("title", std::string()))), style_(record.value("style", 0u)),
      key_(record.value("key", false)) {
    const bool desktopElement = record.value("level", 0) <= SimDesktop::WindowWire::DesktopElementLevelLimit;
    const bool sheet =
        record.value("parentRelation", std::string()) == "sheet" && record.value("parent", 0u) != 0;
    // Undecorated windows keep an empty title bar, and buttonAt finds no buttons on them.
    decorated_ = (style_ & Style::Titled) && !desktopElement && !sheet && !record.value("fullScreen", false);
    if (!decorated_)
        return;
    const double bar = SimDesktop::WindowWire::TitleBarHeight;
    // The bar is added above the content frame. With full-size content it stays empty, and the
    // buttons sit half a bar's height below the content's top instead of above it.
    if (!(style_ & Style::FullSizeContentView))
        titleBar_ = QRectF(content_.left(), content_.top() - bar, content_.width(), bar);
    buttonsOrigin_ =
        QPointF(content_.left() + ButtonInset, content_.top() + (titleBar_.isEmpty() ? bar / 2 : -bar / 2));
}

bool WindowChrome::enabled(Button button) const {
    switch (button) {
    case Button::Close:
        return style_ & Style::Closable;
    case Button::Minimise:
        return style_ & Style::Miniaturizable;
    case Button::Zoom:
        return style_ & Style::Resizable;
    }
    return false;
}

// The button's number is its place in the row: centres lie 14, 34 and 54 from the window's left
// edge. The colours and verbs are indexed by the same number, so their order has to match.
QRectF WindowChrome::buttonFrame(Button button) const {
    const QPointF centre = buttonsOrigin_ + QPointF(ButtonSpacing * int(button), 0);
    return QRectF(centre - QPointF(ButtonDiameter / 2, ButtonDiameter / 2),
                  QSizeF(ButtonDiameter, ButtonDiameter));
}

std::optional<WindowChrome::Button> WindowChrome::buttonAt(QPointF at) const {
    if (!decorated_)
        return std::nullopt;
    // Each area is 12 + 8 = 20 wide, equal to the spacing, so neighbours meet: Close covers 4 to
    // 24 and Minimise 24 to 44. Disabled buttons are hit as well.
    for (Button b : {Button::Close, Button::Minimise, Button::Zoom})
        // A little more than the disc: the gap between two buttons still hits the nearer one.
        if (buttonFrame(b).adjusted(-4, -4, 4, 4).contains(at))
            return b;
    return std::nullopt;
}

std::vector<std::string> WindowChrome::command(Button button) const {
    static constexpr const char *verbs[] = {"close", "minimise", "zoom"};
    // An empty command makes a disabled button take the press without effect, so it doesn't start
    // a drag of the title bar under it.
    if (!enabled(button))
        return {};
    return {"window", verbs[int(button)], std::to_string(windowId_)};
}

void WindowChrome::drawShadow(QPainter &p) const {
    if (!decorated_)
        return;
    // An empty title bar adds nothing to the union, so full-size content is outlined alone.
    const QRectF outline = content_.united(titleBar_);
    p.save();
    p.setPen(Qt::NoPen);
    // Layers fading outwards, heavier below the window as light from above casts it.
    for (int i = int(ShadowReach); i > 0; --i) {
        // The layers overlap, so the faint alphas add up towards the window. For a key window the
        // innermost has int(7 * 14 / 15) = 6 and the outermost int(7 / 15) = 0.
        const double alpha = (key_ ? 7.0 : 4.0) * (1.0 - i / (ShadowReach + 1));
        p.setBrush(QColor(0, 0, 0, int(alpha)));
        // The outermost layer reaches 14 * 1.3 = 18.2 below the window but only 14 * 0.6 = 8.4
        // above it.
        p.drawRoundedRect(outline.adjusted(-i, -i * 0.6, i, i * 1.3), 6 + i, 6 + i);
    }
    p.restore();
}

void WindowChrome::drawFrame(QPainter &p, bool dark) const {
    if (!decorated_)
        return;
    p.save();
    if (!titleBar_.isEmpty()) {
        const QColor bar = dark ? (key_ ? QColor(0x3A, 0x3A, 0x3C) : QColor(0x2C, 0x2C, 0x2E))
                                : (key_ ? QColor(0xE8, 0xE8, 0xE8) : QColor(0xF6, 0xF6, 0xF6));
        p.fillRect(titleBar_, bar);
        p.fillRect(QRectF(titleBar_.left(), titleBar_.bottom() - 1, titleBar_.width(), 1),
                   dark ? QColor(0, 0, 0, 0x80) : QColor(0, 0, 0, 0x1A));
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.setPen(key_ ? (dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x3C, 0x3C, 0x3C))
                      : QColor(0x9A, 0x9A, 0x9A));
        // The buttons' room of 14 + 60 = 74 is taken off both sides, which keeps the title centred
        // in the window. A window 300 wide leaves 152, and a longer title is cut with an ellipsis.
        const QRectF text =
            titleBar_.adjusted(ButtonInset + 3 * ButtonSpacing, 0, -ButtonInset - 3 * ButtonSpacing, 0);
        p.drawText(text, Qt::AlignCenter,
                   p.fontMetrics().elidedText(title_, Qt::ElideRight, int(text.width())));
    }
    // Key windows show the buttons' colours; the others, and buttons that do nothing, grey.
    static const QColor colours[] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E),
                                     QColor(0x28, 0xC8, 0x40)};
    for (Button b : {Button::Close, Button::Minimise, Button::Zoom}) {
        const QColor fill = key_ && enabled(b) ? colours[int(b)]
                                               : (dark ? QColor(0x5A, 0x5A, 0x5C) : QColor(0xD0, 0xD0, 0xD0));
        p.setPen(QPen(fill.darker(115), 0.5));
        p.setBrush(fill);
        p.drawEllipse(buttonFrame(b));
    }
    // The border lies just outside the window, so it never covers what the owner painted.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(dark ? QColor(0x60, 0x60, 0x60, 0xC0) : QColor(0, 0, 0, 0x40), 1));
    p.drawRect(content_.united(titleBar_).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.restore();
}

} // namespace SimDesktopViewer

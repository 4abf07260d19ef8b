/*
 * Draws a menu row and reports its activation. Measuring and painting work on a Content value,
 * which the widget builds from its action each time and which another caller can fill by itself. A
 * wrapping title goes through the same line layout for its height and for its drawing, so the two
 * agree. The pointer or setMenuHighlighted moves the highlight, and a click leads through activate
 * to the Choose callback. The accent comes from one source shared by all rows and asked at each
 * use.
 */
#include "Ombrisk/Widgets/NativeMenuRow.h"

#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Ombrisk {

namespace {

constexpr double highlightOpacity = 0.14;
constexpr double disabledMarkOpacity = 0.35;
constexpr double secondaryOpacity = 0.5;
constexpr double titleLeft = NativeMenuRow::titleLeft;
constexpr double titleTrailing = 40; // the title's box ends this far before the row's right edge
// The dynamic property that carries the mark from wrapTitle to content on the action itself.
constexpr const char *wrapsProperty = "ombriskWrapsTitle";

// A row 260 wide leaves 260 - 32 - 40 = 188 for its title.
double titleWidth(double rowWidth) {
    return rowWidth - titleLeft - titleTrailing;
}

// Breaks `layout`'s text into lines of `width`, at word boundaries where there are any (a path or
// a run of Chinese breaks anywhere), and answers the height of them all.
double layOutLines(QTextLayout &layout, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (auto line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes first: setting it fills the line with text, and only then is the line's
        // height known. Each line starts at the sum of the heights before it.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// A local static exists from the first call on, whatever the order in which other statics are set
// up. It stays empty until setAccent fills it, which accent() tests for.
std::function<QColor()> &accentSource() {
    static std::function<QColor()> source;
    return source;
}

QColor secondaryLabel(const QPalette &palette) {
    return withOpacity(palette.color(QPalette::WindowText), secondaryOpacity);
}

// The check mark, drawn in code as the system's symbol would be.
void drawCheckMark(QPainter &painter, const QRectF &box, const QColor &color) {
    // The points are fractions of the box: in one of 15 × 15 the tick runs from (2.25, 8.25) down
    // to (6.3, 12.3) and up to (13.2, 3).
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.15, box.top() + box.height() * 0.55);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.82);
    tick.lineTo(box.left() + box.width() * 0.88, box.top() + box.height() * 0.2);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void drawChevron(QPainter &painter, const QRectF &box, const QColor &color) {
    QPainterPath chevron;
    // Points right: in a box of 9 × 11 the tip lies at (6.75, 5.5), between ends at x = 2.25.
    chevron.moveTo(box.left() + box.width() * 0.25, box.top());
    chevron.lineTo(box.right() - box.width() * 0.25, box.center().y());
    chevron.lineTo(box.left() + box.width() * 0.25, box.bottom());
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

void drawLeadingMark(QPainter &painter, double height, const NativeMenuRow::Content &content,
                     const QPalette &palette) {
    // In a row 34 high the box starts at (10, 9.5) and ends at x = 25, which leaves 7 before the
    // title at 32.
    const QRectF box(10, (height - 15) / 2, 15, 15);
    painter.save();
    // The painter's opacity dims an icon as well, whose colours no pen could change.
    painter.setOpacity(content.enabled ? 1.0 : disabledMarkOpacity);
    if (content.marked)
        drawCheckMark(painter, box, NativeMenuRow::accent(palette));
    else if (!content.icon.isNull())
        content.icon.paint(&painter, box.toRect());
    painter.restore();
}

void drawTrailing(QPainter &painter, const QRectF &bounds, const NativeMenuRow::Content &content,
                  const QPalette &palette) {
    const double width = bounds.width(), height = bounds.height();
    painter.save();
    // A submenu's chevron takes the place of a shortcut, so an item with both shows the chevron
    // only.
    if (content.submenu) {
        drawChevron(painter, QRectF(width - 23, (height - 11) / 2, 9, 11), secondaryLabel(palette));
    } else if (!content.shortcut.isEmpty()) {
        const QString glyphs = NativeMenuRow::shortcutGlyphs(content.shortcut);
        painter.setFont(NativeMenuRow::font(painter.font(), NativeMenuRow::shortcutFontPixels));
        // Measured after the small font is set, so the glyphs end exactly 12 before the row's
        // right edge.
        const double measured = painter.fontMetrics().horizontalAdvance(glyphs);
        painter.setPen(secondaryLabel(palette));
        painter.drawText(QRectF(width - measured - 12, (height - 14) / 2, measured, 14),
                         Qt::AlignLeft | Qt::AlignVCenter, glyphs);
    }
    painter.restore();
}

} // namespace

NativeMenuRow::NativeMenuRow(QAction *item, bool selected, Choose choose, QWidget *parent)
    : QAbstractButton(parent), source_(item), selected_(selected), choose_(std::move(choose)) {
    // Keeps the title as it is now, for the accessible name and for the blank item that stands in
    // once the action is gone.
    setText(item ? item->text() : QString());
    // An item's title may be a name as written: "&Quit" shows its "&" and takes no Option shortcut
    // (the platform has no mnemonics; the button would have made Option+Q choose it).
    setShortcut(QKeySequence());
    setEnabled(item && item->isEnabled());
    // The row takes no keyboard focus; keyboard movement shows through setMenuHighlighted instead.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text());
    // Read by the desktop's Accessibility bridge: a menu item whose value is its check mark, selected
    // while it holds the highlight (the keyboard's and the pointer's).
    setProperty(Platform::AccessibilityProperties::role,
                QString::fromLatin1(Platform::AccessibilityRoles::menuItem));
    setProperty(Platform::AccessibilityProperties::selected, false);
    showState();
    if (item)
        connect(item, &QAction::changed, this, &NativeMenuRow::showState);
    connect(this, &QAbstractButton::clicked, this, &NativeMenuRow::activate);
}

void NativeMenuRow::showState() {
    setProperty(Platform::AccessibilityProperties::value, content(*item(), selected_).marked ? 1 : 0);
}

// Defined here, where QAction is a complete type: the header only declares it, and the unique_ptr
// has to delete the blank item.
NativeMenuRow::~NativeMenuRow() = default;

QAction *NativeMenuRow::item() const {
    // The result is never null, and the callers here dereference it unchecked. The blank item is
    // made once, at the first need, and belongs to the row.
    if (source_)
        return source_;
    if (!blank_)
        blank_ = std::make_unique<QAction>(text());
    return blank_.get();
}

void NativeMenuRow::activate() {
    auto *shown = item();
    // Asks the action rather than the widget, whose enabled state was set at construction: an
    // action disabled since then is not chosen.
    if (shown->isEnabled() && choose_)
        choose_(shown);
}

void NativeMenuRow::setMenuHighlighted(bool highlighted) {
    // An unchanged state causes no repaint and no property change.
    if (menuHighlighted_ == highlighted)
        return;
    menuHighlighted_ = highlighted;
    setProperty(Platform::AccessibilityProperties::selected, highlighted);
    update();
}

void NativeMenuRow::enterEvent(QEnterEvent *) {
    if (!item()->isEnabled())
        return;
    // The highlight is set before the callback, so whoever listens finds this row already
    // highlighted.
    setMenuHighlighted(true);
    if (hovered)
        hovered();
}

void NativeMenuRow::leaveEvent(QEvent *) {
    // Clears the highlight whichever way it was set.
    setMenuHighlighted(false);
}

NativeMenuRow::Content NativeMenuRow::content(const QAction &item, bool selected) {
    // An action never passed to wrapTitle has no such property; the invalid variant reads as
    // false, so its title keeps one line.
    return {.title = item.text(),
            .icon = item.icon(),
            .marked = selected || item.isChecked(),
            .enabled = item.isEnabled(),
            .submenu = item.menu() != nullptr,
            .shortcut = item.shortcut(),
            .wraps = item.property(wrapsProperty).toBool()};
}

void NativeMenuRow::wrapTitle(QAction &item) {
    item.setProperty(wrapsProperty, true);
}

int NativeMenuRow::heightFor(int width) const {
    // The qualification is needed: this class's static font() hides the widget's own.
    return heightOf(content(*item(), selected_), width, QWidget::font());
}

int NativeMenuRow::heightOf(const Content &content, int width, const QFont &base) {
    if (!content.wraps)
        return rowHeight;
    QTextLayout layout(content.title, font(base));
    const double lines = layOutLines(layout, titleWidth(width));
    return std::max(rowHeight, int(std::ceil(lines)) + 2 * wrapPadding);
}

QFont NativeMenuRow::font(const QFont &base, double pixels) {
    QFont font(base);
    // Qt takes whole pixels here, so a fraction in `pixels` is dropped.
    font.setPixelSize(int(pixels));
    return font;
}

int NativeMenuRow::commonWidth(const QMenu &menu, int allowance, int minimum, int maximum) {
    const QFontMetrics metrics(font(menu.font()));
    int width = minimum;
    // With an allowance of 100 and limits of 260 and 440, a longest title of 200 gives 300 and one
    // of 400 gives 440. A wrapping title counts at its full one-line width.
    for (const auto *item : menu.actions())
        width = std::max(width, metrics.horizontalAdvance(item->text()) + allowance);
    // Applied last, so `maximum` wins should `minimum` be larger.
    return std::min(width, maximum);
}

void NativeMenuRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, rect(), content(*item(), selected_), menuHighlighted_, palette());
}

void NativeMenuRow::paint(QPainter &painter, const QRect &bounds, const Content &content, bool highlighted,
                          const QPalette &palette) {
    // The painter may serve several rows of one menu, so its state is given back at the end. After
    // the translation everything is placed from the row's own corner.
    painter.save();
    painter.translate(bounds.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF local(0, 0, bounds.width(), bounds.height());
    if (highlighted && content.enabled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent(palette), highlightOpacity));
        painter.drawRoundedRect(local.adjusted(1, 1, -1, -1), 7, 7);
    }
    painter.setFont(font(painter.font()));
    // The colour group follows the content, not a widget's state, so it also holds for a row drawn
    // without a NativeMenuRow widget.
    painter.setPen(
        palette.color(content.enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    if (content.wraps) {
        QTextLayout layout(content.title, painter.font());
        const double lines = layOutLines(layout, titleWidth(local.width()));
        layout.draw(&painter, QPointF(titleLeft, (local.height() - lines) / 2));
    } else {
        // In a row of 260 × 34 the box starts at (32, 8.5) and is 188 wide; a longer title is cut
        // to that width.
        const QRectF titleBox(titleLeft, (local.height() - 17) / 2, titleWidth(local.width()), 18);
        painter.drawText(
            titleBox, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(content.title, Qt::ElideRight, int(titleBox.width())));
    }
    drawLeadingMark(painter, local.height(), content, palette);
    drawTrailing(painter, local, content, palette);
    painter.restore();
}

QString NativeMenuRow::shortcutGlyphs(const QKeySequence &shortcut) {
    if (shortcut.isEmpty())
        return {};
    // Only the first combination of a sequence of several is shown.
    const QKeyCombination combination = shortcut[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QString glyphs;
    if (modifiers & Qt::MetaModifier)
        glyphs += QStringLiteral("⌃");
    if (modifiers & Qt::AltModifier)
        glyphs += QStringLiteral("⌥");
    if (modifiers & Qt::ShiftModifier)
        glyphs += QStringLiteral("⇧");
    if (modifiers & Qt::ControlModifier)
        glyphs += QStringLiteral("⌘");
    // The key is written without its modifiers, which the glyphs already show: Ctrl+Shift+P in
    // Qt's terms becomes "⇧⌘P".
    return glyphs + QKeySequence(combination.key()).toString(QKeySequence::PortableText).toUpper();
}

void NativeMenuRow::setAccent(std::function<QColor()> accent) {
    // A function rather than a colour, so a changed palette shows at the next paint. An empty
    // function goes back to the theme's highlight.
    accentSource() = std::move(accent);
}

QColor NativeMenuRow::accent(const QPalette &palette) {
    return accentSource() ? accentSource()() : palette.color(QPalette::Highlight);
}

} // namespace Ombrisk

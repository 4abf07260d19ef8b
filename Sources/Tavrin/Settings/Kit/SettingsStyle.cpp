#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include "Ombrisk/Widgets/ColorContrast.h"
#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Shell/Localized.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace Tavrin::SettingsStyle {

namespace {
// The system's separators are the label colour at about a tenth of its strength.
constexpr double separatorOpacity = 0.1;
} // namespace

QString text(const char *key) {
    return QString::fromStdString(localized(key));
}

QString text(const std::string &key) {
    return QString::fromStdString(localized(key));
}

QString bounded(const QString &text, std::size_t limit) {
    // A character takes at most two UTF-16 units: this prefix holds more than the limit whenever
    // the text does.
    const auto enough = qsizetype(2 * limit + 2);
    return QString::fromStdString(
        Base::Text::shownLine(text.first(std::min(text.size(), enough)).toStdString(), limit));
}

QString bounded(const std::string &text, std::size_t limit) {
    return QString::fromStdString(Base::Text::shownLine(text, limit));
}

QString shownMessage(const std::string &message) {
    return bounded(localized(message), Base::Text::shownMessageLimit);
}

QString plainToolTip(const QString &text) {
    // Qt wraps a tooltip in markup at about eighty characters; a run longer than a line (a folder's
    // name in a path) is given places to wrap, else the tip was as wide as the run, off the screen.
    constexpr std::size_t longestRun = 40;
    if (text.isEmpty())
        return {};
    const auto wrappable = QString::fromStdString(Base::Text::wrappable(text.toStdString(), longestRun));
    return QStringLiteral("<p style=\"white-space: pre-wrap\">%1</p>").arg(wrappable.toHtmlEscaped());
}

void setToolTip(QWidget &widget, const ShownText &text) {
    widget.setToolTip(plainToolTip(text.text()));
}

void showText(QLabel &label, const ShownText &text) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text.text());
}

void setTitle(QAbstractButton &button, const ShownText &title) {
    QString escaped = title.text();
    button.setText(escaped.replace(QLatin1Char('&'), QLatin1String("&&")));
}

QColor accent(const QWidget &widget) {
    return widget.palette().color(QPalette::Highlight);
}

QString colour(Tone tone) {
    switch (tone) {
    case Tone::primary:
        return Theme::css(Theme::ink());
    case Tone::secondary:
        return Theme::css(Theme::muted());
    case Tone::tertiary:
        return Theme::css(Theme::ink(), 0.3);
    case Tone::error:
        return QStringLiteral("rgb(255, 59, 48)");
    }
    return {};
}

QString textStyle(int points, Tone tone, int weight) {
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
        .arg(points)
        .arg(weight)
        .arg(colour(tone));
}

void style(QWidget &widget, int points, Tone tone, int weight, const QString &extra) {
    Theme::follow(widget, [points, tone, weight, extra] { return textStyle(points, tone, weight) + extra; });
}

QLabel *label(const QString &text, int points, Tone tone, int weight) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    style(*l, points, tone, weight);
    return l;
}

QLabel *label(const ShownText &text, int points, Tone tone, int weight) {
    return label(text.text(), points, tone, weight);
}

QFrame *divider(Qt::Orientation orientation) {
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    Theme::follow(
        *line, [] { return QStringLiteral("color: %1;").arg(Theme::css(Theme::ink(), separatorOpacity)); });
    return line;
}

// No red reads at 4.5:1 on the style's mid-grey face of a dark button (the system red read at
// about 1.5:1 there), so a removing button has a face of its own, a faint red over the page, with
// the system red moved toward white (dark) or black (light) until it reads on that face.
void destructive(QAbstractButton &button) {
    Theme::follow(button, [] {
        const bool dark = Theme::canvas().lightnessF() < 0.5;
        const QColor face = dark ? QColor(80, 44, 43) : QColor(255, 233, 231);
        const QColor pressed = dark ? QColor(100, 50, 48) : QColor(255, 214, 211);
        const QColor ink = Ombrisk::readable(QColor(255, 59, 48), {face}, 4.5);
        return QStringLiteral("QAbstractButton { color: %1; background: %2; border: 1px solid %3;"
                              " border-radius: 6px; padding: 3px 14px; }"
                              "QAbstractButton:pressed { background: %4; }")
            .arg(Theme::css(ink), Theme::css(face), Theme::css(ink, 0.35), Theme::css(pressed));
    });
}

void padded(QAbstractButton &button) {
    constexpr int side = 14;
    // A button that opens a menu draws its indicator beside the title.
    constexpr int indicator = 8;
    const auto *tool = qobject_cast<QToolButton *>(&button);
    const int title = button.fontMetrics().horizontalAdvance(button.text());
    button.setMinimumWidth(std::max(
        button.sizeHint().width(),
        title + 2 * side + (tool && tool->popupMode() != QToolButton::DelayedPopup ? indicator : 0)));
}

void paintSheetEdge(QWidget &sheet) {
    constexpr double opacity = 0.18;
    QPainter painter(&sheet);
    QColor line = sheet.palette().color(QPalette::WindowText);
    line.setAlphaF(opacity);
    painter.setPen(QPen(line, sheetEdge));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(sheet.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QWidget *row(QWidget *leading, QWidget *trailing) {
    QBoxLayout *layout = nullptr;
    auto *widget = stack(Qt::Horizontal, 0, 6, &layout);
    layout->addWidget(leading, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return widget;
}

QWidget *titleAndDetail(const QString &title, QLabel *detail) {
    QBoxLayout *layout = nullptr;
    auto *widget = stack(Qt::Vertical, 0, 4, &layout);
    layout->addWidget(label(title, 13));
    layout->addWidget(detail);
    return widget;
}

QWidget *pageHeader(const QString &title, const QString &motto, QWidget *trailing) {
    QBoxLayout *layout = nullptr;
    auto *texts = stack(Qt::Vertical, 0, 7, &layout);
    auto *heading = label(title, 27, Tone::primary, 700);
    heading->setAccessibleName(title);
    layout->addWidget(heading);
    layout->addWidget(label(motto, 12, Tone::secondary));
    return row(texts, trailing);
}

QWidget *stack(Qt::Orientation orientation, int padding, int spacing, QBoxLayout **layout) {
    auto *widget = new QWidget;
    auto *box = orientation == Qt::Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(widget))
                                            : static_cast<QBoxLayout *>(new QHBoxLayout(widget));
    box->setContentsMargins(padding, padding, padding, padding);
    box->setSpacing(spacing);
    if (layout)
        *layout = box;
    return widget;
}

QScrollArea *scrollPage(QWidget *column) {
    auto *scroll = new QScrollArea;
    // A column is no control: Tab goes through it to its controls (the ring went round the page).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setWidget(column);
    return scroll;
}

} // namespace Tavrin::SettingsStyle

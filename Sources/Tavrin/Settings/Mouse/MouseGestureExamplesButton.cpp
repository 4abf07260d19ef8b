/*
 * Shows a popup of example strokes below the button. A click runs open, which builds the popup
 * once through buildPopover, places it under the button and shows it. The popup holds two lines of
 * hints around a grid, with one cell per pattern that Sorvik::MousePattern lists, so a pattern
 * added there appears here without a change.
 */
#include "Tavrin/Settings/Mouse/MouseGestureExamplesButton.h"

#include "Sorvik/MousePattern.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Mouse/MousePatternPreview.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Tavrin {

namespace {

constexpr QSize cellSize{100, 72};
constexpr QSize previewSize{65, 45};

QWidget *cell(Sorvik::MousePattern pattern) {
    auto *cell = new QWidget;
    cell->setFixedSize(cellSize);
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *preview = new MousePatternPreview(pattern);
    preview->setFixedSize(previewSize);
    // The pattern's raw value ends the identifier, which tells the previews apart.
    GesturePageKit::setIdentifier(preview, QStringLiteral("mouseGesture.example.") +
                                               QString::fromStdString(std::string(pattern.rawValue())));
    layout->addWidget(preview, 0, Qt::AlignHCenter);
    auto *title = SettingsStyle::label(SettingsStyle::text(std::string(pattern.title())), 10);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    return cell;
}

} // namespace

MouseGestureExamplesButton::MouseGestureExamplesButton(QWidget *parent)
    : QPushButton(SettingsStyle::text(title), parent) {
    GesturePageKit::setIdentifier(this, QStringLiteral("mouseGesture.examples"));
    SettingsStyle::padded(*this);
    connect(this, &QPushButton::clicked, this, &MouseGestureExamplesButton::open);
}

void MouseGestureExamplesButton::open() {
    // The first click builds the popover and later clicks reuse it. As popover_ is a QPointer, it
    // reads null if the widget has been destroyed, and the next click builds a new one.
    if (!popover_)
        popover_ = buildPopover();
    popover_->adjustSize();
    // A popup is placed in screen coordinates, so the button's lower left corner is mapped to
    // global. For a button 30 high, the popover starts 30 below the button's top.
    popover_->move(mapToGlobal(QPoint(0, height())));
    popover_->show();
}

QWidget *MouseGestureExamplesButton::buildPopover() {
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("mouseGestureExamples"));
    GesturePageKit::setIdentifier(popover, QStringLiteral("mouseGesture.examples.popover"));
    popover->setWindowTitle(SettingsStyle::text(title));
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setAutoFillBackground(true);
    // The accent reaches the pages through the window's palette; a popup is a window of its own.
    popover->setAttribute(Qt::WA_WindowPropagation);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(
        SettingsStyle::label(SettingsStyle::text(heading), 13, SettingsStyle::Tone::primary, 600));
    layout->addWidget(
        SettingsStyle::label(SettingsStyle::text(drawHint), 10, SettingsStyle::Tone::secondary));
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(12);
    int index = 0;
    for (const auto pattern : Sorvik::MousePattern::allCases()) {
        // Cells fill row by row: with four columns, index 5 gives row 5 / 4 = 1 and column 5 % 4 =
        // 1.
        grid->addWidget(cell(pattern), index / columns, index % columns, Qt::AlignCenter);
        ++index;
    }
    // The grid has no parent widget while it is filled; adding it here makes the cells children of
    // the popover, which then owns them.
    layout->addLayout(grid);
    layout->addWidget(
        SettingsStyle::label(SettingsStyle::text(recordHint), 10, SettingsStyle::Tone::secondary));
    return popover;
}

} // namespace Tavrin

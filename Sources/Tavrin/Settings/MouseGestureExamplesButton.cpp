/*
 * A button that opens a popup with a picture and title for each built-in mouse pattern. The first
 * click builds the popup and later clicks reuse it, so its contents are fixed from then on. Each
 * opening sizes and places it afresh below the button.
 */
#include "Tavrin/Settings/MouseGestureExamplesButton.h"

#include "Sorvik/MousePattern.h"
#include "Tavrin/Settings/GesturePageKit.h"
#include "Tavrin/Settings/MousePatternPreview.h"
#include "Tavrin/Shell/UI/Theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Tavrin {

namespace {

constexpr QSize cellSize{100, 72};
constexpr QSize previewSize{65, 45};

QWidget *cell(Platform::UserDefaults &defaults, Sorvik::MousePattern pattern) {
    auto *cell = new QWidget;
    // Equal cell sizes keep the grid even whatever the title lengths. The preview takes 45 of the
    // 72 in height and the spacing 4, which leaves 23 for the title.
    cell->setFixedSize(cellSize);
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *preview = new MousePatternPreview(defaults, pattern);
    preview->setFixedSize(previewSize);
    layout->addWidget(preview, 0, Qt::AlignHCenter);
    auto *title = GesturePageKit::label(GesturePageKit::text(std::string(pattern.title())), 10, Theme::ink());
    layout->addWidget(title, 0, Qt::AlignHCenter);
    return cell;
}

} // namespace

MouseGestureExamplesButton::MouseGestureExamplesButton(Platform::UserDefaults &defaults, QWidget *parent)
    : QPushButton(GesturePageKit::text(title), parent), defaults_(defaults) {
    connect(this, &QPushButton::clicked, this, &MouseGestureExamplesButton::open);
}

void MouseGestureExamplesButton::open() {
    if (!popover_)
        popover_ = buildPopover();
    popover_->adjustSize();
    // The popup is a window of its own and is placed in screen coordinates, so the button's lower
    // left corner has to be mapped.
    popover_->move(mapToGlobal(QPoint(0, height())));
    popover_->show();
}

QWidget *MouseGestureExamplesButton::buildPopover() {
    // The button is the parent and so deletes the popup with itself; the Popup flag makes a click
    // outside close it.
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("mouseGestureExamples"));
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(GesturePageKit::label(GesturePageKit::text(heading), 13, Theme::ink(), true));
    layout->addWidget(GesturePageKit::label(GesturePageKit::text(drawHint), 10, Theme::muted()));
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(12);
    int index = 0;
    for (const auto pattern : Sorvik::MousePattern::allCases()) {
        // Division gives the row and the remainder the column, so cells fill row by row in the
        // order of allCases.
        grid->addWidget(cell(defaults_, pattern), index / columns, index % columns, Qt::AlignCenter);
        ++index;
    }
    layout->addLayout(grid);
    layout->addWidget(GesturePageKit::label(GesturePageKit::text(recordHint), 10, Theme::muted()));
    return popover;
}

} // namespace Tavrin

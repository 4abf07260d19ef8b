/*
 * Builds the scrolling page from a header, two cards, a note and a status row, and keeps it in
 * step with the InputModel. Switches and sliders are bound to single preference fields, so input
 * goes to the model and comes back as preferencesChanged. That signal and mouseListeningChanged
 * run update, which rewrites the value labels, the softness row's enabled state and the status
 * line. The builders must run before the first update, as they create the widgets it dereferences.
 */
#include "Tavrin/Settings/Mouse/MouseScrollPane.h"

#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/PreferenceBinding.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/StatusLine.h"
#include "Tavrin/Settings/Kit/Symbols.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace Tavrin {

using namespace SettingsStyle;
using Prefs = LunketCore::InputPreferences;

MouseScrollPane::MouseScrollPane(InputModel &input, QWidget *parent) : QWidget(parent), input_(input) {
    QBoxLayout *column = nullptr;
    auto *content = stack(Qt::Vertical, 28, 23, &column);
    auto *mouse = follow(new BoundSwitch(text(mouseSwitch), preference(input_, &Prefs::mouseEnabled)),
                         &input_, &InputModel::preferencesChanged);
    GesturePageKit::setIdentifier(mouse, QStringLiteral("scroll.mouseEnabled"));
    auto *labelled = row(label(text(mouseSwitch), 13), mouse);
    // A fixed horizontal policy holds the switch and its label at their natural width instead of
    // letting them stretch across the header.
    labelled->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    column->addWidget(pageHeader(text(title), text(motto), labelled));
    column->addWidget(buildDirectionCard());
    column->addWidget(buildSmoothingCard());
    auto *noteLabel = label(text(note), 11, Tone::secondary);
    noteLabel->setWordWrap(true);
    // The program's own note, spaced out by markup of its own.
    noteLabel->setTextFormat(Qt::RichText);
    noteLabel->setText(QStringLiteral("<div style=\"line-height: 140%;\">%1</div>").arg(text(note)));
    column->addWidget(noteLabel);
    column->addWidget(buildStatusRow());
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollPage(content));
    // Value texts depend on the preferences and the status line on the listening state, so both
    // signals are needed. The direct call afterwards fills the labels that were created empty.
    connect(&input_, &InputModel::preferencesChanged, this, &MouseScrollPane::update);
    connect(&input_, &InputModel::mouseListeningChanged, this, &MouseScrollPane::update);
    update();
}

// The member pointer selects the preference, so one function serves every boolean row here. The
// title goes to the switch as well as to the visible label, and the identifier must be Latin-1.
QWidget *MouseScrollPane::switchRow(const char *title, bool Prefs::*field, int points, int weight,
                                    const char *identifier) {
    auto *control = follow(new BoundSwitch(text(title), preference(input_, field)), &input_,
                           &InputModel::preferencesChanged);
    GesturePageKit::setIdentifier(control, QString::fromLatin1(identifier));
    return row(label(text(title), points, Tone::primary, weight), control);
}

QWidget *MouseScrollPane::buildDirectionCard() {
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 22, 20, &layout);
    auto *heading =
        label(symbol("arrow.up.arrow.down") + "  " + text(directionTitle), 13, Tone::primary, 600);
    // The visible heading starts with a symbol, so the bare title is passed separately for the
    // text to be read.
    readAsTitle(*heading, text(directionTitle));
    layout->addWidget(heading);
    layout->addWidget(switchRow(reverseVertical, &Prefs::reverseVertical, 13, 400, "scroll.reverseVertical"));
    layout->addWidget(divider());
    layout->addWidget(
        switchRow(reverseHorizontal, &Prefs::reverseHorizontal, 13, 400, "scroll.reverseHorizontal"));
    layout->addWidget(label(text(directionNote), 11, Tone::secondary));
    return card(content);
}

// Both value labels start empty and get their text from update. Only the softness row hands its
// title label back, because only that row is faded when smoothing is off.
QWidget *MouseScrollPane::buildSmoothingCard() {
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 22, 20, &layout);
    layout->addWidget(switchRow(smoothTitle, &Prefs::smooth, 13, 600, "scroll.smooth"));
    layout->addWidget(label(text(smoothDetail), 12, Tone::secondary));
    // The speed runs from 0.2 to 3.0, shown by speedText as "0.2×" to "3.0×".
    speed_ = follow(new BoundSlider(text(speedTitle), 0.2, 3.0, preference(input_, &Prefs::speed)), &input_,
                    &InputModel::preferencesChanged);
    GesturePageKit::setIdentifier(speed_, QStringLiteral("scroll.speed"));
    // One arrow key, one step of the value shown beside it (tenths).
    speed_->setKeyStep(0.1);
    speedValue_ = label(QString(), 12);
    GesturePageKit::setIdentifier(speedValue_, QStringLiteral("scroll.speedValue"));
    // A monospace font gives each digit the same width, so the number does not jitter while the
    // slider is dragged.
    SettingsStyle::style(*speedValue_, 12, Tone::primary, 400, QStringLiteral(" font-family: monospace;"));
    layout->addWidget(sliderRow(speedTitle, speed_, speedValue_));
    // The preference is continuous from 0 to 1, but its label shows only one of two words, so many
    // slider steps leave the text unchanged.
    softness_ = follow(new BoundSlider(text(softnessTitle), 0, 1, preference(input_, &Prefs::smoothing)),
                       &input_, &InputModel::preferencesChanged);
    GesturePageKit::setIdentifier(softness_, QStringLiteral("scroll.softness"));
    softnessValue_ = label(QString(), 12);
    GesturePageKit::setIdentifier(softnessValue_, QStringLiteral("scroll.softnessValue"));
    layout->addWidget(sliderRow(softnessTitle, softness_, softnessValue_, &softnessTitle_));
    return card(content);
}

// Lays out title, slider and value in one line. The slider has the only stretch factor and takes
// up the spare width.
QWidget *MouseScrollPane::sliderRow(const char *title, BoundSlider *slider, QLabel *value,
                                    QLabel **shownTitle) {
    QBoxLayout *layout = nullptr;
    auto *widget = stack(Qt::Horizontal, 0, 8, &layout);
    auto *titleLabel = label(text(title), 12);
    // The speed row passes no pointer, as its title is not needed again.
    if (shownTitle)
        *shownTitle = titleLabel;
    layout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    layout->addWidget(slider, 1, Qt::AlignVCenter);
    // With a fixed width the slider keeps its length when the value text changes.
    value->setFixedWidth(40);
    value->setAlignment(Qt::AlignCenter);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    return widget;
}

QWidget *MouseScrollPane::buildStatusRow() {
    status_ = new StatusLine(12);
    try_ = new QPushButton(text(tryIt));
    // Its size set as a font, not a style sheet: a widget with a sheet keeps the palette it was
    // first drawn with, so the button kept the page's first appearance after a switch.
    QFont small = try_->font();
    small.setPixelSize(12);
    try_->setFont(small);
    GesturePageKit::setIdentifier(status_, QStringLiteral("scroll.status"));
    GesturePageKit::setIdentifier(try_, QStringLiteral("scroll.tryIt"));
    // The button only changes the model's module; this page does no navigation itself.
    connect(try_, &QPushButton::clicked, this, [this] { input_.setModule(InputModel::inputTestModule); });
    return row(status_, try_);
}

// Runs at each step of a slider drag, so it changes existing widgets in place and builds nothing.
void MouseScrollPane::update() {
    const auto &p = input_.preferences();
    speedValue_->setText(speedText(p.speed));
    // The name joins title and value, as in "滚动速度 1.0×", so the value makes sense when read apart
    // from its row.
    speedValue_->setAccessibleName(text(speedTitle) + " " + speedValue_->text());
    softnessValue_->setText(softnessText(p.smoothing));
    softnessValue_->setAccessibleName(text(softnessTitle) + " " + softnessValue_->text());
    // Only the softness slider depends on smoothing here; the speed slider's enabled state is left
    // alone.
    softness_->setEnabled(p.smooth);
    fadeSoftness(!p.smooth);
    // The same flag picks the state and the wording, so the two cannot disagree.
    status_->setState(input_.mouseListening(), text(input_.mouseListening() ? listening : notListening));
}

// A label's colour is its style sheet's, which no disabled state changes: the row's texts are given
// the faded ink themselves, only when smoothing is switched (a slider's drag updates the page at
// every step).
void MouseScrollPane::fadeSoftness(bool faded) {
    // softnessFaded_ starts false: if smoothing is off when the page opens, the constructor's
    // update does the fading; if it is on, that call returns here.
    if (faded == softnessFaded_)
        return;
    softnessFaded_ = faded;
    for (QLabel *shown : {softnessTitle_, softnessValue_})
        SettingsStyle::style(*shown, 12, faded ? Tone::tertiary : Tone::primary);
}

// Rounded for display only: a speed of 1.26 reads "1.3×" while the preference keeps 1.26.
QString MouseScrollPane::speedText(double speed) {
    return QString::number(speed, 'f', 1) + QStringLiteral("×");
}

QString MouseScrollPane::softnessText(double smoothing) {
    return text(smoothing > 0.6 ? soft : crisp);
}

// Returns the text on the label, which is as recent as the last update, not a fresh reading of the
// preference.
QString MouseScrollPane::speedValue() const {
    return speedValue_->text();
}

QString MouseScrollPane::softnessValue() const {
    return softnessValue_->text();
}

} // namespace Tavrin

/*
 * Runs the sheet on which a stroke is drawn and its result shown. The canvas reports each result
 * through its onResult callback to showResult, which keeps the recording and sets the state of the
 * use button; useRecording then passes the kept value to onUse_ and accepts the dialog. Whether
 * onUse_ is set decides the title, the close button's text and whether a use button exists.
 * Showing and hiding the sheet switch the tap's practice mode on and off through setPracticeMode.
 * The tap is held as a plain pointer, so it must outlive the sheet.
 */
#include "Tavrin/Settings/Mouse/MouseGesturePractice.h"

#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Mouse/MouseGestureExamplesButton.h"
#include "Tavrin/Settings/Mouse/PracticeCanvas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

using SettingsStyle::text;

MouseGesturePractice::MouseGesturePractice(double minimumDistance, Use onUse, MouseGestureTap *tap,
                                           QWidget *parent)
    : QDialog(parent, Qt::Sheet), onUse_(std::move(onUse)), tap_(tap) {
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_WindowPropagation);
    setObjectName(QStringLiteral("mouseGesturePractice"));
    // The test reads the member because the parameter has been moved from by now.
    const bool recording = static_cast<bool>(onUse_);
    setWindowTitle(text(recording ? recordTitle : practiceTitle));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);
    // The dialog takes the size its layout asks for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(SettingsStyle::label(windowTitle(), 24, SettingsStyle::Tone::primary, 700));
    layout->addWidget(SettingsStyle::label(text(hint), 10, SettingsStyle::Tone::secondary));
    layout->addWidget(new MouseGestureExamplesButton, 0, Qt::AlignLeft);
    canvas_ = new PracticeCanvas;
    canvas_->setFixedSize(canvasSize);
    GesturePageKit::setIdentifier(canvas_, QStringLiteral("mouseGesture.practice.canvas"));
    canvas_->minimumDistance = minimumDistance;
    canvas_->onResult = [this](const QString &status, const std::optional<RecordedMouseGesture> &recorded) {
        showResult(status, recorded);
    };
    layout->addWidget(canvas_);
    result_ = SettingsStyle::label(text(initialResult), 14, SettingsStyle::Tone::primary, 500);
    result_->setObjectName(QStringLiteral("practiceResult"));
    GesturePageKit::setIdentifier(result_, QStringLiteral("mouseGesture.practice.result"));
    layout->addWidget(result_);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch();
    auto *close = new QPushButton(text(recording ? cancelTitle : doneTitle));
    close->setFlat(true);
    GesturePageKit::setIdentifier(close, QStringLiteral("mouseGesture.practice.close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    if (recording) {
        use_ = new QPushButton(text(useTitle));
        GesturePageKit::setIdentifier(use_, QString::fromLatin1(useIdentifier));
        // There is nothing to hand on until showResult receives a recording.
        use_->setEnabled(false);
        connect(use_, &QPushButton::clicked, this, &MouseGesturePractice::useRecording);
        buttons->addWidget(use_);
    }
    layout->addLayout(buttons);
}

MouseGesturePractice::~MouseGesturePractice() {
    // A sheet destroyed while visible no longer reaches the hideEvent override, since virtual
    // calls in the base destructor stop at the base class. Practice mode is therefore ended here.
    setPracticeMode(false);
}

QString MouseGesturePractice::result() const {
    return result_->text();
}

void MouseGesturePractice::showResult(const QString &status,
                                      const std::optional<RecordedMouseGesture> &recorded) {
    result_->setText(status);
    // A result without a recording also drops the earlier one, so a good stroke followed by a
    // failed one disables the button again.
    recorded_ = recorded;
    if (use_)
        use_->setEnabled(recorded_.has_value());
}

void MouseGesturePractice::useRecording() {
    if (!recorded_)
        return;
    // The callback gets a local copy, which stays unchanged even if recorded_ is replaced while it
    // runs.
    const RecordedMouseGesture recording = *recorded_;
    onUse_(recording);
    accept();
}

void MouseGesturePractice::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    SettingsStyle::style(*result_, 14, SettingsStyle::Tone::primary, 500,
                         QStringLiteral(" color: %1;").arg(SettingsStyle::accent(*this).name()));
    setPracticeMode(true);
}

void MouseGesturePractice::hideEvent(QHideEvent *event) {
    setPracticeMode(false);
    QDialog::hideEvent(event);
}

void MouseGesturePractice::setPracticeMode(bool on) {
    // The flag lets through real changes alone: showing, hiding and then destroying the sheet
    // sends on, off and nothing more. With a null tap the method does nothing.
    if (!tap_ || practicing_ == on)
        return;
    practicing_ = on;
    tap_->setPracticeMode(on);
}

void MouseGesturePractice::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    SettingsStyle::paintSheetEdge(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = SettingsStyle::accent(*this);
    outline.setAlphaF(0.2);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // The canvas is a child and covers what the dialog paints beneath it, so the outline must lie
    // outside. Growing the 560 by 300 rectangle by half a unit on each side puts the centre of the
    // one-wide pen there, and the line fills the ring just beyond the canvas.
    painter.drawRoundedRect(QRectF(canvas_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5),
                            PracticeCanvas::cornerRadius, PracticeCanvas::cornerRadius);
}

} // namespace Tavrin

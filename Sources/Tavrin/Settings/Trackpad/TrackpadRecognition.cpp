/*
 * Shows the store's current touches on a canvas, with the last gesture and its feedback as text
 * below and a fixed notice at the foot. Data runs one way, from the store to the widgets: each of
 * three store signals, and each showing of the page, runs the same refresh, which reads everything
 * again.
 */
#include "Tavrin/Settings/Trackpad/TrackpadRecognition.h"

#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Trackpad/TouchCanvas.h"
#include "Tavrin/Trackpad/Store.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Tavrin {

TrackpadRecognition::TrackpadRecognition(Store &store, QWidget *parent) : QWidget(parent), store_(store) {
    QBoxLayout *column = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Vertical, 25, 23, &column);
    canvas_ = new TouchCanvas;
    GesturePageKit::setIdentifier(canvas_, QStringLiteral("trackpad.canvas"));
    column->addWidget(canvas_);
    // The two lines get a stack of their own, so they sit 8 apart while the outer column keeps its
    // spacing of 23.
    QBoxLayout *texts = nullptr;
    QWidget *last = SettingsStyle::stack(Qt::Vertical, 0, 8, &texts);
    lastGesture_ = SettingsStyle::label(QString(), 22, SettingsStyle::Tone::primary, 600);
    feedback_ = SettingsStyle::label(QString(), 12, SettingsStyle::Tone::secondary);
    GesturePageKit::setIdentifier(lastGesture_, QStringLiteral("trackpad.lastGesture"));
    GesturePageKit::setIdentifier(feedback_, QStringLiteral("trackpad.feedback"));
    texts->addWidget(lastGesture_, 0, Qt::AlignHCenter);
    texts->addWidget(feedback_, 0, Qt::AlignHCenter);
    column->addWidget(last);
    notice_ = new QLabel(SettingsStyle::text(notice));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setAlignment(Qt::AlignCenter);
    column->addWidget(notice_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card(content));
    // The signals share one slot, so it does not matter which arrives first: each refresh leaves
    // all parts matching the store.
    connect(&store_, &Store::touchesChanged, this, &TrackpadRecognition::refresh);
    connect(&store_, &Store::lastGestureChanged, this, &TrackpadRecognition::refresh);
    connect(&store_, &Store::feedbackChanged, this, &TrackpadRecognition::refresh);
    refresh();
}

void TrackpadRecognition::refresh() {
    canvas_->setTouches(store_.touches());
    lastGesture_->setText(ShownText::message(store_.lastGesture()).text());
    feedback_->setText(ShownText::message(store_.feedback()).text());
    // The accent is taken from this widget at each refresh and written into the sheet as fixed
    // text, so a new accent shows here only after the next refresh.
    const QColor accent = SettingsStyle::accent(*this);
    notice_->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1; background: %2; border-radius: 12px; padding: 13px;")
            .arg(Theme::css(accent), Theme::css(accent, 0.055)));
}

void TrackpadRecognition::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace Tavrin

/*
 * Lays out a window-modal dialog as one padded column of fixed width and turns a plain Return into
 * a click on the save button. `buttonRow` records that button; before it is called, Return gets
 * QDialog's own handling. `event` keeps push buttons from being auto-default, so a focused one
 * does not claim Return before `keyPressEvent` sees it.
 */
#include "Tavrin/Settings/SettingsSheet.h"

#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

SettingsSheet::SettingsSheet(QWidget *parent, Frame frame, const QColor &accent)
    : QDialog(parent, Qt::Sheet) {
    setWindowModality(Qt::WindowModal);
    // A window of its own does not inherit the settings window's tint.
    GesturePageKit::takeAccent(*this, accent);
    setFixedWidth(frame.width);
    setAutoFillBackground(true);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(frame.padding, frame.padding, frame.padding, frame.padding);
    body_->setSpacing(frame.spacing);
}

void SettingsSheet::addTitle(const QString &title, int pixels) {
    setWindowTitle(title);
    body_->addWidget(SettingsStyle::label(title, pixels, SettingsStyle::Tone::primary, 700));
}

// The bar is returned without a parent and is not yet in the column: the caller has to add it.
QWidget *SettingsSheet::buttonRow(std::initializer_list<QWidget *> leading, QAbstractButton *save) {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto *control : leading)
        layout->addWidget(control);
    layout->addStretch();
    auto *cancel = new QPushButton(SettingsStyle::text(cancelTitle));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
    layout->addWidget(save);
    save_ = save;
    return bar;
}

// Controls come and go with the edited values (an action's parameter rows); each change of the
// column asks for a layout, so that is when new buttons are disarmed.
bool SettingsSheet::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        keepReturnForSave();
    return QDialog::event(event);
}

void SettingsSheet::keepReturnForSave() {
    // The search is recursive, so buttons nested in rows are reached, the save button included.
    for (auto *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
}

void SettingsSheet::keyPressEvent(QKeyEvent *event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier, so that one is masked out; Shift+Return keeps its
    // modifier and goes to QDialog.
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && save_) {
        // With the save button hidden or disabled, Return is still consumed and does nothing.
        if (save_->isVisible() && save_->isEnabled())
            save_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tavrin

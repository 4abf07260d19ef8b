/*
 * Joins a recorder button to a shortcut binding: a recorded shortcut is written, then read back
 * for display.
 */
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"

#include "Tavrin/Settings/Rules/RecorderButton.h"

#include <QVBoxLayout>

namespace Tavrin {

KeyboardShortcutRecorder::KeyboardShortcutRecorder(Binding<LunketCore::Shortcut> shortcut,
                                                   const QString &title, Platform::LocalMonitors *monitors,
                                                   QWidget *parent)
    : QWidget(parent), shortcut_(std::move(shortcut)), title_(title), button_(new RecorderButton(monitors)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    connect(button_, &RecorderButton::recorded, this, [this](const LunketCore::Shortcut &recorded) {
        shortcut_.write(recorded);
        // The button is still recording when it emits this signal; the value set here appears when
        // it ends the recording and refreshes itself.
        refresh();
    });
    refresh();
}

void KeyboardShortcutRecorder::refresh() {
    // Value and placeholder come first, as the button's refresh() derives its title from them.
    button_->value = shortcut_.read();
    button_->placeholder = title_;
    button_->refresh();
}

} // namespace Tavrin

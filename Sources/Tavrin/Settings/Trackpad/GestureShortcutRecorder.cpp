#include "Tavrin/Settings/Trackpad/GestureShortcutRecorder.h"

#include "Ombrisk/Widgets/ChoosingKeys.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Recording/ShortcutRecordingSession.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QVBoxLayout>

namespace Tavrin {

using SettingsStyle::text;

GestureShortcutRecorder::RecorderButton::RecorderButton() {
    connect(this, &QPushButton::clicked, this, &RecorderButton::begin);
}

GestureShortcutRecorder::RecorderButton::~RecorderButton() {
    ShortcutRecordingSession::release(this);
}

// Every click starts (or goes on with) a recording; the flag and title come before the focus, so a
// recorder that loses the focus to this one has ended by the time this one claims the session.
void GestureShortcutRecorder::RecorderButton::begin() {
    recording_ = true;
    Ombrisk::ChoosingKeys::setTakesEveryKey(*this, true);
    setText(SettingsStyle::text(recordingTitle));
    if (window())
        setFocus(Qt::OtherFocusReason);
    ShortcutRecordingSession::claim(this);
}

void GestureShortcutRecorder::RecorderButton::stop() {
    ShortcutRecordingSession::release(this);
    recording_ = false;
    Ombrisk::ChoosingKeys::setTakesEveryKey(*this, false);
}

void GestureShortcutRecorder::RecorderButton::record(const SystemValues::AppEvent &event) {
    if (!recording_ || !acceptable(event))
        return;
    stop();
    const auto shortcut = shortcutOf(event);
    if (!shortcut) {
        setText(SettingsStyle::text(retryTitle));
        return;
    }
    const std::string label = shortcut->display();
    // The label may be the key as the document holds it, of any length.
    SettingsStyle::setTitle(*this, ShownText::line(label));
    if (onRecord)
        onRecord(shortcut->keyCode(), shortcut->modifiers(), label);
}

bool GestureShortcutRecorder::RecorderButton::event(QEvent *event) {
    // A combination such as ⌘W is recorded while recording, never performed as a shortcut.
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void GestureShortcutRecorder::RecorderButton::keyPressEvent(QKeyEvent *event) {
    if (!recording_) {
        QPushButton::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat())
        record(appEvent(*event));
    event->accept();
}

void GestureShortcutRecorder::RecorderButton::focusOutEvent(QFocusEvent *event) {
    // The window losing key status keeps the recording; focus moving elsewhere in it ends it.
    if (recording_ && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason) {
        stop();
        setText(SettingsStyle::text(retryTitle));
    }
    QPushButton::focusOutEvent(event);
}

void GestureShortcutRecorder::RecorderButton::hideEvent(QHideEvent *event) {
    stop();
    QPushButton::hideEvent(event);
}

GestureShortcutRecorder::GestureShortcutRecorder(Binding<std::string> label, Binding<std::uint16_t> code,
                                                 Binding<std::uint64_t> flags, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), button_(new RecorderButton) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_->setFixedHeight(height);
    layout->addWidget(button_);
    button_->onRecord = [this, code = std::move(code), flags = std::move(flags)](
                            std::uint16_t keyCode, std::uint64_t modifiers, const std::string &shown) {
        code.write(keyCode);
        flags.write(modifiers);
        label_.write(shown);
    };
    refresh();
}

void GestureShortcutRecorder::refresh() {
    if (button_->isRecording())
        return;
    const std::string label = label_.read();
    SettingsStyle::setTitle(*button_,
                            label.empty() ? ShownText::own(text(emptyTitle)) : ShownText::line(label));
}

namespace {

// Qt reports a modifier pressed alone as a key press; the system reports it as a change of flags,
// which is no key of a shortcut, so it does not end a recording.
bool modifierOnly(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

SystemValues::AppEvent GestureShortcutRecorder::appEvent(const QKeyEvent &event) {
    SystemValues::AppEvent out;
    out.type =
        modifierOnly(event.key()) ? SystemValues::EventType::FlagsChanged : SystemValues::EventType::KeyDown;
    out.keyCode = std::uint16_t(event.nativeVirtualKey());
    out.modifierFlags = GesturePageKit::eventFlags(event.modifiers());
    // The key's own character, whatever modifiers are held (they empty Qt's text).
    const QString key = QKeySequence(event.key()).toString();
    if (!key.isEmpty())
        out.charactersIgnoringModifiers = key.toLower().toStdString();
    return out;
}

} // namespace Tavrin

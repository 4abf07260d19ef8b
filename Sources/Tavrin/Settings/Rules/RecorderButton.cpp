#include "Tavrin/Settings/Rules/RecorderButton.h"

#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Recording/ShortcutRecordingSession.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Shell/Localized.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QVariant>

namespace Tavrin {

RecorderButton::RecorderButton(Platform::LocalMonitors *monitors, QWidget *parent)
    : QPushButton(parent), monitors_(monitors) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(fontSize);
    font.setWeight(QFont::Medium);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &RecorderButton::beginRecording);
    refresh();
}

void RecorderButton::beginRecording() {
    // Taking focus ends another recorder's recording before this one claims the session.
    if (window())
        setFocus(Qt::MouseFocusReason);
    recording_ = true;
    ShortcutRecordingSession::claim(this);
    refresh();
    if (!monitor_ && monitors_) {
        QPointer<RecorderButton> self(this);
        monitor_ = monitors_->addLocalMonitor(eventMask, [self](const SystemValues::AppEvent &event) {
            return self ? self->monitored(event) : std::optional(event);
        });
    }
}

std::optional<SystemValues::AppEvent> RecorderButton::monitored(const SystemValues::AppEvent &event) {
    if (!recording_ || !isActiveWindow() || !acceptable(event))
        return event;
    record(event);
    return std::nullopt;
}

void RecorderButton::record(const SystemValues::AppEvent &event) {
    if (!recording_ || !acceptable(event))
        return;
    if (const auto shortcut = shortcutOf(event))
        emit recorded(*shortcut);
    endRecording();
}

void RecorderButton::endRecording() {
    ShortcutRecordingSession::release(this);
    recording_ = false;
    monitor_.reset();
    refresh();
}

void RecorderButton::refresh() {
    ShownText title;
    if (recording_)
        title = ShownText::own(QString::fromStdString(localized(recordingTitle)));
    else if (!value.keyLabel().empty())
        title = ShownText::line(value.display());
    else
        title = ShownText::own(placeholder);
    SettingsStyle::setTitle(*this, title);
    setAccessibleName(placeholder);
    // The desktop's Accessibility reads a recorder's shown title as its value.
    setProperty(Platform::AccessibilityProperties::value, title.text());
}

void RecorderButton::focusOutEvent(QFocusEvent *event) {
    // The window losing key status keeps the recording; focus moving elsewhere in it ends it.
    if (recording_ && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        endRecording();
    QPushButton::focusOutEvent(event);
}

void RecorderButton::hideEvent(QHideEvent *event) {
    if (recording_)
        endRecording();
    QPushButton::hideEvent(event);
}

void RecorderButton::keyPressEvent(QKeyEvent *event) {
    // Keys that reach the button while it records were meant for the recording (no monitor took
    // them): they must not press the button or a default button of the window.
    if (recording_) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace Tavrin

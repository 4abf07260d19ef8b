#pragma once

#include "LunketCore/Shortcut.h"
#include "Platform/LocalMonitors.h"
#include "Tavrin/Recording/ShortcutRecording.h"

#include <QPushButton>

namespace Tavrin {

// The push button that records one key combination: a click starts recording, the next key-down
// (or a press of the bare Fn key) is announced by `recorded` and ends it; Escape ends it without a
// shortcut. While the keyboard tap runs it hands the keys over (the session); without it, a local
// monitor takes them while the button's window is key. The button never shows what it recorded
// itself: the host writes it into its model and sets `value` again.
class RecorderButton : public QPushButton, public ShortcutRecording {
    Q_OBJECT

public:
    static constexpr const char *recordingTitle = "请按快捷键 · Esc 取消";
    static constexpr const char *defaultPlaceholder = "录制快捷键";
    static constexpr int fontSize = 17;

    // `monitors` may be null (no local monitor: only the tap hands keys over).
    explicit RecorderButton(Platform::LocalMonitors *monitors, QWidget *parent = nullptr);

    LunketCore::Shortcut value;
    QString placeholder = defaultPlaceholder;

    void beginRecording();
    bool isRecording() const override { return recording_; }
    void record(const SystemValues::AppEvent &event) override;
    // Title and accessibility texts from the fields.
    void refresh();

signals:
    void recorded(const LunketCore::Shortcut &shortcut);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void endRecording();
    std::optional<SystemValues::AppEvent> monitored(const SystemValues::AppEvent &event);

    Platform::LocalMonitors *monitors_;
    bool recording_ = false;
    Platform::Subscription monitor_;
};

} // namespace Tavrin

#pragma once

#include "SystemValues/AppEvent.h"
#include "Tavrin/Recording/ShortcutRecording.h"
#include "Tavrin/Settings/Kit/Binding.h"

#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace Tavrin {

// The trackpad editor's shortcut recorder: a push button that records the next key-down as key
// code, modifier bits and display text (the modifier glyphs and the key, "⌃⌥H") into three fields
// of the mapping. Keys reach it through the keyboard tap (the recording session) or, without the
// tap, as the focused button's own key presses; it installs no event monitor.
class GestureShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    class RecorderButton : public QPushButton, public ShortcutRecording {
    public:
        static constexpr const char *recordingTitle = "按下快捷键…";
        static constexpr const char *retryTitle = "点击重新录制";

        RecorderButton();
        ~RecorderButton() override;

        std::function<void(std::uint16_t keyCode, std::uint64_t modifiers, const std::string &label)>
            onRecord;

        void begin();
        bool isRecording() const override { return recording_; }
        void record(const SystemValues::AppEvent &event) override;

    protected:
        bool event(QEvent *event) override;
        void keyPressEvent(QKeyEvent *event) override;
        void focusOutEvent(QFocusEvent *event) override;
        void hideEvent(QHideEvent *event) override;

    private:
        void stop();

        bool recording_ = false;
    };

    static constexpr const char *emptyTitle = "点击录制快捷键";
    static constexpr int height = 36;

    GestureShortcutRecorder(Binding<std::string> label, Binding<std::uint16_t> code,
                            Binding<std::uint64_t> flags, QWidget *parent = nullptr);

    // Shows the bound label again unless a recording is running.
    void refresh();
    RecorderButton &button() { return *button_; }
    // The application-level form of a key press that reached the button itself (a modifier pressed
    // alone is a change of flags, as the system reports it).
    static SystemValues::AppEvent appEvent(const QKeyEvent &event);

private:
    Binding<std::string> label_;
    RecorderButton *button_;
};

} // namespace Tavrin

#pragma once

#include "Platform/Desktop.h"
#include "Sorvik/MouseGestureRule.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include "Tavrin/Settings/Rules/SettingsSheet.h"
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace Tavrin {

class ActionParameters;
class ActionPicker;
class BoundCombo;
class BoundLineEdit;
class BoundSwitch;
class BoundTextEdit;
class KeyboardShortcutRecorder;
class MouseGesturePractice;
class MouseGestureStore;
class MousePatternPreview;

// The sheet that edits one mouse-gesture rule over a private copy. The trigger is never typed: it is
// drawn on the recording sheet, which hands back the stroke, its button and the held modifiers
// together. A rule neither saved before nor recorded here cannot be saved; a save the store refuses
// keeps the sheet open with the store's reason.
class MouseGestureEditor : public SettingsSheet {
    Q_OBJECT

public:
    static constexpr int width = 530;
    static constexpr const char *title = "设置鼠标手势";
    static constexpr const char *saveTitle = "保存手势";
    static constexpr const char *recordTitle = "录制轨迹…";
    static constexpr const char *rerecordTitle = "重新录制…";
    static constexpr const char *noTrigger = "尚未录制手势";
    static constexpr const char *recordedTrigger = "已录制的鼠标轨迹";
    static constexpr const char *triggerHint = "录制时会一起记住鼠标按钮和修饰键。";

    MouseGestureEditor(Platform::Desktop &desktop, MouseGestureStore &model, Sorvik::MouseGestureRule rule,
                       QWidget *parent = nullptr);

    const Sorvik::MouseGestureRule &rule() const { return rule_; }
    bool hasTrigger() const;
    bool isNew() const;
    QLabel &headline() { return *headline_; }
    QLabel &caption() { return *caption_; }
    QAbstractButton &recordButton() { return *record_; }
    QAbstractButton &saveButton() { return *save_; }
    WrappingText &errorLine() { return *error_; }
    MousePatternPreview &preview() { return *preview_; }
    // The recording sheet while it is shown.
    MouseGesturePractice *recording() const { return recording_; }
    // Opens the recording sheet.
    void record();
    void save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *triggerRow();
    QWidget *buttons();
    void change(const std::function<void(Sorvik::MouseGestureRule &)> &edit);
    void update();

    Platform::Desktop &desktop_;
    MouseGestureStore &model_;
    Sorvik::MouseGestureRule rule_;
    bool recordedThisSession_ = false;
    bool opened_ = false;
    QPointer<MouseGesturePractice> recording_;
    BoundLineEdit *name_ = nullptr;
    BoundCombo *scope_ = nullptr;
    QWidget *tile_ = nullptr;
    MousePatternPreview *preview_ = nullptr;
    QLabel *placeholder_ = nullptr;
    QLabel *headline_ = nullptr;
    QLabel *caption_ = nullptr;
    QAbstractButton *record_ = nullptr;
    ActionPicker *picker_ = nullptr;
    QLabel *closeTabNote_ = nullptr;
    KeyboardShortcutRecorder *shortcut_ = nullptr;
    ActionParameters *parameters_ = nullptr;
    BoundTextEdit *note_ = nullptr;
    WrappingText *error_ = nullptr;
    BoundSwitch *enabled_ = nullptr;
    QAbstractButton *save_ = nullptr;
};

} // namespace Tavrin

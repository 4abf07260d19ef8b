#pragma once

#include "LunketCore/MappingRule.h"

#include "Tavrin/Settings/Rules/SettingsSheet.h"

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace Platform {
class Desktop;
}

namespace Tavrin {

class ActionParameters;
class ActionPicker;
class AppModel;
class BoundCombo;
class BoundLineEdit;
class BoundSegmentedControl;
class BoundSwitch;
class BoundTextEdit;
class KeyboardShortcutRecorder;

// The sheet in which one keyboard rule is made or edited, over a copy of the rule: nothing reaches
// the model until "保存规则", which hands it the whole rule in one call. A refused save keeps the
// sheet open with the edits and shows the model's error.
class RuleEditor : public SettingsSheet {
    Q_OBJECT

public:
    static constexpr int width = 570;
    static constexpr int padding = 30;
    static constexpr const char *saveIdentifier = "keyboard-rule-save";
    static constexpr const char *hint = "应用专属规则优先于全局规则。保存后立即生效。";
    static constexpr const char *unrecorded = "请依次录制按下的快捷键和发送的快捷键。";

    RuleEditor(Platform::Desktop &desktop, AppModel &model, LunketCore::MappingRule rule,
               QWidget *parent = nullptr);

    const LunketCore::MappingRule &rule() const { return rule_; }
    // The message that keeps the rule from being saved, if any.
    std::optional<std::string> validation() const;
    QPushButton &saveButton() { return *save_; }
    KeyboardShortcutRecorder &sourceRecorder() { return *source_; }
    KeyboardShortcutRecorder &targetRecorder() { return *target_; }
    QLabel &status() { return *status_; }
    QLabel &title() { return *title_; }
    ActionPicker &picker() { return *picker_; }
    BoundSegmentedControl &trigger() { return *trigger_; }
    BoundLineEdit &nameField() { return *name_; }
    BoundCombo &scopePicker() { return *scope_; }
    BoundTextEdit &noteField() { return *note_; }
    void save();

private:
    QWidget *buildHeader();
    QWidget *buildRecorders();
    QWidget *buildTrigger();
    QWidget *buildField(const char *title, int weight, QWidget *field);
    QWidget *buildButtons();
    // Every control follows the copy again, and the derived parts (title, status, the target
    // recorder, the trigger note, the parameter rows) are recomputed.
    void update();
    void change(const std::function<void(LunketCore::MappingRule &)> &edit);

    Platform::Desktop &desktop_;
    AppModel &model_;
    LunketCore::MappingRule rule_;
    std::optional<std::string> refusal_;
    QLabel *title_ = nullptr;
    ActionPicker *picker_ = nullptr;
    KeyboardShortcutRecorder *source_ = nullptr;
    KeyboardShortcutRecorder *target_ = nullptr;
    QWidget *targetColumn_ = nullptr;
    BoundSegmentedControl *trigger_ = nullptr;
    QLabel *triggerNote_ = nullptr;
    ActionParameters *parameters_ = nullptr;
    BoundLineEdit *name_ = nullptr;
    BoundCombo *scope_ = nullptr;
    BoundTextEdit *note_ = nullptr;
    QLabel *status_ = nullptr;
    BoundSwitch *enabled_ = nullptr;
    QPushButton *save_ = nullptr;
};

} // namespace Tavrin

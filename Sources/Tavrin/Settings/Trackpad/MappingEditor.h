#pragma once

#include "Platform/Desktop.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Trelkit/Mapping.h"

#include "Tavrin/Settings/Rules/SettingsSheet.h"

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace Tavrin {

class ActionParameters;
class ActionPicker;
class BoundCombo;
class BoundLineEdit;
class BoundSwitch;
class GestureShortcutRecorder;
class Store;

// The sheet that edits one trackpad mapping over a private copy: gesture, held modifiers, action
// with its parameters, the shortcut to send, note and cursor hint. Nothing reaches the store until
// "保存映射" (through `Store::upsert`, which refuses a clash) or "删除映射"; the sheet closes only
// when the store took the change, and otherwise shows why.
class MappingEditor : public SettingsSheet {
    Q_OBJECT

public:
    static constexpr int width = 560;
    // The form's height; its rows scroll inside when they do not fit.
    static constexpr int formHeight = 420;
    static constexpr const char *saveTitle = "保存映射";
    static constexpr const char *deleteTitle = "删除映射";
    static constexpr const char *shortcutMissing = "请先录制快捷键";
    static constexpr const char *conflict =
        "该手势已有启用规则，或轨迹尚未指定。请先停用冲突规则或选择其他手势。";

    struct Modifier {
        const char *glyph;
        std::uint64_t bit;
        const char *name; // in the toggle's Accessibility identifier
    };
    static const std::vector<Modifier> &modifierTable();

    MappingEditor(Platform::Desktop &desktop, Store &store, Trelkit::Mapping mapping,
                  QWidget *parent = nullptr);

    const Trelkit::Mapping &mapping() const { return mapping_; }
    std::optional<QString> error() const;
    QPushButton *modifierButton(const char *glyph) const;
    QAbstractButton &saveButton() { return *save_; }
    // Null for a mapping never saved.
    QPushButton *deleteButton() const;
    GestureShortcutRecorder &recorder() { return *recorder_; }
    QLabel &recorderNote() { return *recorderNote_; }
    QLabel &finderNote() { return *finderNote_; }
    QLabel &unassignedNote() { return *unassignedNote_; }

    void save();
    void remove();

private:
    QWidget *form();
    QWidget *buttons();
    void change(const std::function<void(Trelkit::Mapping &)> &edit);
    void update();
    void showError(const QString &text);

    Platform::Desktop &desktop_;
    Store &store_;
    Trelkit::Mapping mapping_;
    BoundCombo *fingers_ = nullptr;
    BoundCombo *motion_ = nullptr;
    std::vector<QPushButton *> modifiers_;
    ActionPicker *picker_ = nullptr;
    ActionParameters *parameters_ = nullptr;
    GestureShortcutRecorder *recorder_ = nullptr;
    QLabel *recorderNote_ = nullptr;
    BoundLineEdit *note_ = nullptr;
    BoundSwitch *cursor_ = nullptr;
    QLabel *finderNote_ = nullptr;
    QLabel *unassignedNote_ = nullptr;
    WrappingText *error_ = nullptr;
    QPushButton *delete_ = nullptr;
    QAbstractButton *save_ = nullptr;
};

} // namespace Tavrin

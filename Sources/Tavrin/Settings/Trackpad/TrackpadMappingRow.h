#pragma once

#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Trelkit/Mapping.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Tavrin {

class BoundSwitch;
class Store;

// One row of the trackpad mapping table, drawn from its copy of the mapping: its switch reads the
// store (switching one on switches off its rivals), its cursor hint is written back into the store's
// list, and its edit button hands the mapping to the editor. `present` updates it in place from the
// mapping of the same id the store now holds.
class TrackpadMappingRow : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *editTitle = "编辑映射";
    static constexpr const char *cursorTitle = "显示光标提示";
    static constexpr const char *noModifiers = "无需修饰键";

    TrackpadMappingRow(Store &store, Trelkit::Mapping mapping,
                       std::function<void(const Trelkit::Mapping &)> edit, QWidget *parent = nullptr);

    void present(const Trelkit::Mapping &mapping);
    const Trelkit::Mapping &mapping() const { return mapping_; }
    BoundSwitch &enableSwitch() { return *switch_; }
    QCheckBox &cursorHint() { return *cursor_; }
    QPushButton &editButton() { return *edit_; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool storedEnabled() const;
    void setCursorHint(bool on);
    void tint();

    Store &store_;
    Trelkit::Mapping mapping_;
    BoundSwitch *switch_ = nullptr;
    QCheckBox *cursor_ = nullptr;
    QPushButton *edit_ = nullptr;
    QLabel *symbol_ = nullptr;
    QLabel *gesture_ = nullptr;
    QLabel *modifiers_ = nullptr;
    QLabel *action_ = nullptr;
    WrappingText *note_ = nullptr;
    WrappingText *keys_ = nullptr;
};

} // namespace Tavrin

/*
 * Shows one mapping as a row of controls around a copy of it, mapping_. The constructor builds
 * most of the widgets blank and ends in present, which the list calls again with the current
 * mapping each time it places a kept row. Changes go the other way: the switch and the checkbox
 * write to the store by the mapping's id, and the edit button passes the copy to the callback. The
 * symbol's colours are set separately by tint, when the row is shown and when the palette changes.
 */
#include "Tavrin/Settings/Trackpad/TrackpadMappingRow.h"

#include "Sorvik/ModifierLabel.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/CheckBox.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Trackpad/Store.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace Tavrin {

using SettingsStyle::text;
using SettingsStyle::Tone;

namespace {

QWidget *column(QWidget *top, QWidget *bottom) {
    QBoxLayout *layout = nullptr;
    QWidget *stack = SettingsStyle::stack(Qt::Vertical, 0, 4, &layout);
    layout->addWidget(top);
    if (bottom)
        layout->addWidget(bottom);
    return stack;
}

} // namespace

TrackpadMappingRow::TrackpadMappingRow(Store &store, Trelkit::Mapping mapping,
                                       std::function<void(const Trelkit::Mapping &)> edit, QWidget *parent)
    : QWidget(parent), store_(store), mapping_(std::move(mapping)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 13, 15, 13);
    row->setSpacing(12);
    // Both callbacks go to the store and look up mapping_.id when they run, so they keep working
    // after present has replaced the copy.
    switch_ = new BoundSwitch(QString(), {[this] { return storedEnabled(); },
                                          [this](const bool &on) { store_.setEnabled(mapping_.id, on); }});
    row->addWidget(switch_);
    symbol_ = new QLabel;
    symbol_->setFixedSize(33, 33);
    symbol_->setAlignment(Qt::AlignCenter);
    // It pictures the gesture named beside it.
    decorative(*symbol_);
    row->addWidget(symbol_);
    gesture_ = SettingsStyle::label(QString(), 12, Tone::primary, 500);
    modifiers_ = SettingsStyle::label(QString(), 10, Tone::secondary);
    QWidget *gestureColumn = column(gesture_, modifiers_);
    gestureColumn->setFixedWidth(142);
    row->addWidget(gestureColumn);
    action_ = SettingsStyle::label(QString(), 12);
    note_ = WrappingText::note(10);
    GesturePageKit::setIdentifier(note_, QStringLiteral("trackpad.mapping.note"));
    // The column takes the room the controls leave, and a long note wraps within it.
    row->addWidget(column(action_, note_), 1);
    // A key text from the document may be long: it wraps rather than pushing the row's controls out.
    keys_ = new WrappingText(11, Tone::secondary, 500);
    SettingsStyle::style(*keys_, 11, Tone::secondary, 500, QStringLiteral(" font-family: monospace;"));
    row->addWidget(keys_);
    cursor_ = new CheckBox;
    cursor_->setAccessibleName(text(cursorTitle));
    // Connected before the first present, which is why present has to silence the checkbox while
    // it sets it.
    connect(cursor_, &QCheckBox::toggled, this, &TrackpadMappingRow::setCursorHint);
    // The box sits in the middle of its column: a checkbox without a title takes clicks only on
    // the box, so a box drawn at the column's edge would miss a click at the column's middle.
    auto *cursorColumn = new QWidget;
    cursorColumn->setFixedWidth(32);
    auto *centred = new QHBoxLayout(cursorColumn);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(cursor_, 0, Qt::AlignCenter);
    row->addWidget(cursorColumn);
    edit_ = new QPushButton(symbol("slider.horizontal.3"));
    edit_->setFlat(true);
    edit_->setFixedSize(26, 28);
    edit_->setToolTip(text(editTitle));
    edit_->setAccessibleName(text(editTitle));
    // The callback gets mapping_ as it is at the click, so the editor opens with what present last
    // stored.
    connect(edit_, &QPushButton::clicked, this, [this, edit = std::move(edit)] { edit(mapping_); });
    row->addWidget(edit_);
    // The argument is the member itself, so the copy at the top of present assigns mapping_ to
    // itself. Trelkit::Mapping must keep tolerating that.
    present(mapping_);
}

void TrackpadMappingRow::present(const Trelkit::Mapping &mapping) {
    // Comes first because everything below, and the callbacks of the controls, read the member and
    // not the argument.
    mapping_ = mapping;
    const QString gesture = text(mapping_.gesture.title());
    switch_->setText(text("启用") + gesture);
    switch_->setAccessibleName(switch_->text());
    // A mapping whose gesture has no motion assigned cannot be switched on or off, though its
    // other controls stay usable.
    switch_->setEnabled(mapping_.gesture.motion != Trelkit::Motion::unassigned);
    switch_->refresh();
    symbol_->setText(symbol(mapping_.gesture.motion.symbol()));
    gesture_->setText(gesture);
    modifiers_->setText(mapping_.modifiers == 0
                            ? text(noModifiers)
                            : QString::fromStdString(Sorvik::modifierLabel(mapping_.modifiers)));
    action_->setText(text(std::string(mapping_.action.title())));
    // A missing note and an empty one are treated alike: the label is cleared and hidden, so it
    // takes no room under the action.
    const bool noted = mapping_.note && !mapping_.note->empty();
    note_->setNote(noted ? *mapping_.note : std::string());
    note_->setVisible(noted);
    // Only a shortcut carries its key text in the mapping; every other action supplies its own,
    // which may be empty.
    keys_->setShownText(ShownText::line(mapping_.action == Domvel::Action::shortcut
                                            ? mapping_.keyLabel
                                            : std::string(mapping_.action.keys())));
    // The flag follows the text at each call, since a reused row can go from an action without
    // keys to one with keys and back.
    decorative(*keys_, keys_->text().isEmpty());
    {
        // Showing the stored hint is no change of it.
        const QSignalBlocker quiet(cursor_);
        // A hint that was never set shows as unchecked. Without the blocker, a change of the box
        // here would run setCursorHint and write to the store in the middle of showing it.
        cursor_->setChecked(mapping_.showCursor.value_or(false));
    }
    // The widget owns its effect, so passing null also deletes the one in place. A row that is
    // already dimmed keeps its effect, and so repeated calls do not create new ones.
    if (mapping_.enabled) {
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
}

void TrackpadMappingRow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The list makes a row without a parent, so in the constructor the window's accent is not yet
    // within reach. By the time the row is shown it is part of the window.
    tint();
}

// The window tints its palette anew at each change of the user's palette.
void TrackpadMappingRow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tint();
}

void TrackpadMappingRow::tint() {
    const QColor accent = SettingsStyle::accent(*this);
    symbol_->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 500; color: %1; background: %2; border-radius: 9px;")
            .arg(Theme::css(accent), Theme::css(accent, 0.07)));
}

// Asks the store rather than the copy, so the switch shows the stored state even when mapping_ is
// behind. A mapping that is gone from the store counts as off.
bool TrackpadMappingRow::storedEnabled() const {
    const auto &all = store_.mappings();
    const auto found =
        std::find_if(all.begin(), all.end(), [this](const auto &m) { return m.id == mapping_.id; });
    return found != all.end() && found->enabled;
}

// Changes one field in a copy of the whole list and hands the list back, so the other mappings and
// their order stay as they were. If the mapping is no longer stored, nothing is written.
void TrackpadMappingRow::setCursorHint(bool on) {
    auto all = store_.mappings();
    const auto found =
        std::find_if(all.begin(), all.end(), [this](const auto &m) { return m.id == mapping_.id; });
    if (found == all.end())
        return;
    // Stores an explicit true or false, so after the first toggle the hint no longer counts as
    // unset.
    found->showCursor = on;
    store_.setMappings(std::move(all));
}

} // namespace Tavrin

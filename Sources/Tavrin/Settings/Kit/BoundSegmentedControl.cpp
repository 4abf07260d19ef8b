/*
 * Shows a model's string as a row of checkable buttons and turns clicks and keys into writes of
 * it. A button's id in the group is its index in choices_, which the key filter, the click handler
 * and refresh all rely on. A key press becomes a click in choose, the click writes the binding,
 * and refresh reads the binding back, so the checked state follows the model and not the button's
 * own toggle. Nothing here watches the model: a change made elsewhere shows at the next refresh.
 */
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"

#include "Ombrisk/Widgets/ChoosingKeys.h"
#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace Tavrin {

namespace {

// Shared by the style sheet and the focus ring, so the ring keeps to the segment's corners.
constexpr int segmentRadius = 6;

} // namespace

BoundSegmentedControl::BoundSegmentedControl(const QString &title, Choices choices,
                                             Binding<std::string> binding, QWidget *parent)
    : QWidget(parent), choices_(std::move(choices)), binding_(std::move(binding)),
      group_(new QButtonGroup(this)) {
    setAccessibleName(title);
    // Read by the desktop's Accessibility bridge as the platform reads segments: a radio group of
    // radio buttons, the checked one selected.
    setProperty(Platform::AccessibilityProperties::role,
                QString::fromLatin1(Platform::AccessibilityRoles::radioGroup));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // A plain QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("segmented"));
    Theme::follow(*this, [] {
        return QStringLiteral(
                   "#segmented { background: %1; border-radius: 8px; }"
                   "QPushButton { border: none; outline: none; border-radius: %3px; padding: 5px 14px;"
                   " font-size: 12px; }"
                   "QPushButton:checked { background: %2; font-weight: 600; }")
            .arg(Theme::css(Theme::ink(), 0.06), Theme::css(Theme::canvas()))
            .arg(segmentRadius);
    });
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        auto *button = new QPushButton(SettingsStyle::text(choices_[i].title));
        button->setCheckable(true);
        // Return is the window's default button's, not a dialog's focused push button's.
        button->setAutoDefault(false);
        button->setProperty(Platform::AccessibilityProperties::role,
                            QString::fromLatin1(Platform::AccessibilityRoles::radioButton));
        button->setObjectName(QString::fromStdString(choices_[i].value));
        Ombrisk::NativeFocusRing::setRadius(*button, segmentRadius);
        button->installEventFilter(this);
        group_->addButton(button, int(i));
        layout->addWidget(button);
    }
    // An exclusive group would refuse to uncheck its last checked button, and refresh must be able
    // to leave none checked. The cost is that a click on the checked segment toggles it off, which
    // the refresh after the write puts right.
    group_->setExclusive(false);
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        binding_.write(choices_[std::size_t(index)].value);
        refresh();
    });
    refresh();
}

bool BoundSegmentedControl::eventFilter(QObject *watched, QEvent *event) {
    // The id is -1 for an object that is not a button of the group, and such events take the
    // default path.
    const int index = group_->id(qobject_cast<QAbstractButton *>(watched));
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    using Ombrisk::ChoosingKeys::Meaning;
    switch (Ombrisk::ChoosingKeys::meaning(*static_cast<QKeyEvent *>(event), *this,
                                           Qt::Horizontal | Qt::Vertical)) {
    case Meaning::previous:
        // Stops at the ends without wrapping: with three choices, next on index 2 gives min(2, 3)
        // = 2 and chooses that segment again.
        choose(std::max(0, index - 1));
        return true;
    case Meaning::next:
        choose(std::min(int(choices_.size()) - 1, index + 1));
        return true;
    case Meaning::choose:
        choose(index);
        return true;
    case Meaning::none:
        // Leaves the key to the button itself.
        return false;
    }
    return false;
}

// The focus goes with the choice, as the keyboard's: the ring shows where it went.
void BoundSegmentedControl::choose(int index) {
    // The click writes to the model before it returns, and what follows from that may delete the
    // button, so it is checked again before it takes the focus.
    const QPointer<QAbstractButton> button = group_->button(index);
    button->click();
    if (button)
        button->setFocus(Qt::TabFocusReason);
}

void BoundSegmentedControl::refresh() {
    const std::string held = binding_.read();
    const auto found = std::find_if(choices_.begin(), choices_.end(),
                                    [&held](const Choice &choice) { return choice.value == held; });
    // With no match the first segment takes the Tab stop though it stays unchecked, so the
    // keyboard can still enter the group.
    const int stop = found == choices_.end() ? 0 : int(found - choices_.begin());
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        auto *button = group_->button(int(i));
        // Keeps setChecked from emitting toggled, as this only mirrors the model.
        const QSignalBlocker quiet(button);
        button->setChecked(choices_[i].value == held);
        // One Tab stop for the group; a click still focuses the segment it chose.
        button->setFocusPolicy(int(i) == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Null where no choice has the value; the cast holds because the constructor adds only push
// buttons to the group.
QPushButton *BoundSegmentedControl::segment(const std::string &value) const {
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].value == value)
            return static_cast<QPushButton *>(group_->button(int(i)));
    return nullptr;
}

} // namespace Tavrin

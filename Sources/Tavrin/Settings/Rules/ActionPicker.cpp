/*
 * Fills a pop-up with the action catalogue, grouped by category, and ties it to a binding. Each
 * item carries its action's raw value as data; a choice is turned back into an action through that
 * value and written, and refresh() then selects whatever the binding holds.
 */
#include "Tavrin/Settings/Rules/ActionPicker.h"

#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QAction>
#include <QSignalBlocker>

#include <algorithm>

namespace Tavrin {

namespace {

QString localizedTitle(std::string_view key) {
    return SettingsStyle::text(std::string(key));
}

QString rawValue(Domvel::Action action) {
    const auto raw = action.rawValue();
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

} // namespace

ActionPicker::ActionPicker(Binding<Domvel::Action> action, QWidget *parent)
    : Ombrisk::NativePopupButton(parent), action_(std::move(action)) {
    setAccessibleName(SettingsStyle::text(title));
    for (const auto category : Domvel::ActionCategory::allCases()) {
        menu().addSection(localizedTitle(category.title()));
        for (const Domvel::Action item : Domvel::Action::allCases())
            if (item.category() == category)
                addItem(localizedTitle(item.title()), rawValue(item));
    }
    connect(this, &Ombrisk::NativePopupButton::activated, this, [this](int index) {
        // The index counts section headings too, so it is looked up among all the menu's actions.
        // An index out of range or an unknown raw value writes nothing, and refresh() restores the
        // bound action.
        const auto items = menu().actions();
        if (index >= 0 && index < items.size())
            if (const auto chosen =
                    Domvel::Action::fromRawValue(items[index]->data().toString().toStdString()))
                action_.write(*chosen);
        refresh();
    });
    refresh();
}

void ActionPicker::refresh() {
    // Selecting the bound action must not be signalled as a user's choice.
    const QSignalBlocker quiet(this);
    setCurrentData(rawValue(action_.read()));
}

QSize ActionPicker::sizeHint() const {
    const QFontMetrics metrics(Ombrisk::NativeMenuRow::font(font()));
    int widest = 0;
    // Section headings are separators and do not count towards the width.
    for (const auto *item : menu().actions())
        if (!item->isSeparator())
            widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    return {std::max(widest + titleAllowance, minimumWidth), fixedHeight};
}

} // namespace Tavrin

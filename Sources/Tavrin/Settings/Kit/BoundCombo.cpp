#include "Tavrin/Settings/Kit/BoundCombo.h"

#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QSignalBlocker>

namespace Tavrin {

BoundCombo::BoundCombo(const QString &title, Choices choices, Binding<std::string> binding, QWidget *parent)
    : Ombrisk::NativePopupButton(parent), choices_(std::move(choices)), binding_(std::move(binding)) {
    setAccessibleName(title);
    for (const auto &choice : choices_)
        addItem(SettingsStyle::text(choice.title), QString::fromStdString(choice.value));
    connect(this, &Ombrisk::NativePopupButton::activated, this, [this](int index) {
        binding_.write(choices_[std::size_t(index)].value);
        refresh();
    });
    refresh();
}

void BoundCombo::refresh() {
    const int index = indexOf(binding_.read());
    if (index == currentIndex())
        return;
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

int BoundCombo::indexOf(const std::string &value) const {
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].value == value)
            return int(i);
    return -1;
}

} // namespace Tavrin

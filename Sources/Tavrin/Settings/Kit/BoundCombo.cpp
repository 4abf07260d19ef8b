#include "Tavrin/Settings/Kit/BoundCombo.h"

#include "Tavrin/Settings/Kit/ShownText.h"
#include "Tavrin/Shell/Localized.h"

#include <QSignalBlocker>

namespace Tavrin {

BoundCombo::BoundCombo(const QString &title, Choices choices, Binding<std::string> binding, QWidget *parent)
    : Ombrisk::NativePopupButton(parent), choices_(std::move(choices)), binding_(std::move(binding)) {
    setAccessibleName(title);
    // A title may be another application's name as a document holds it: on its line and bounded,
    // as the scope rows beside the pop-up show it.
    for (const auto &choice : choices_)
        addItem(ShownText::line(localized(choice.title)).text(), QString::fromStdString(choice.value));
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

#pragma once

#include "Domvel/Action.h"
#include "Ombrisk/Widgets/NativePopupButton.h"
#include "Tavrin/Settings/Kit/Binding.h"

namespace Tavrin {

// The chooser of an action of the catalogue: the kit's pop-up, so it takes the keys and reads to
// Accessibility as every other pop-up does, and never changes the action unseen. Its menu has one
// section per category (in the categories' order, each with its actions in catalogue order); the
// section titles are headings, never chosen. It is as wide as its longest title, so it keeps its
// width whichever action it shows.
class ActionPicker : public Ombrisk::NativePopupButton {
    Q_OBJECT

public:
    static constexpr const char *title = "执行动作";

    explicit ActionPicker(Binding<Domvel::Action> action, QWidget *parent = nullptr);

    void refresh();
    QSize sizeHint() const override;

private:
    Binding<Domvel::Action> action_;
};

} // namespace Tavrin

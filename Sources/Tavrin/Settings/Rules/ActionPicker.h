#pragma once

#include "Domvel/Action.h"
#include "Tavrin/Settings/Kit/Binding.h"

#include <QComboBox>

namespace Tavrin {

// The chooser of an action of the catalogue, one section per category (in the categories'
// order, each with its actions in catalogue order); the section titles are not choosable.
class ActionPicker : public QComboBox {
    Q_OBJECT

public:
    static constexpr const char *title = "执行动作";

    explicit ActionPicker(Binding<Domvel::Action> action, QWidget *parent = nullptr);

    void refresh();
    void showPopup() override;

private:
    Binding<Domvel::Action> action_;
};

} // namespace Tavrin

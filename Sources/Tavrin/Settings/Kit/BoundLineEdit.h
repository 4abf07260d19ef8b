#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <QLineEdit>

namespace Tavrin {

// A one-line text field bound to a String of a model, written at every edit. A refresh that brings
// the text the field already shows leaves it alone, so typing keeps its cursor and focus.
class BoundLineEdit : public QLineEdit {
public:
    BoundLineEdit(const QString &placeholder, Binding<std::string> binding, QWidget *parent = nullptr);

    void refresh();

private:
    Binding<std::string> binding_;
};

} // namespace Tavrin

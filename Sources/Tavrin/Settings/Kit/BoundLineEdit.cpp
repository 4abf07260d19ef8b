#include "Tavrin/Settings/Kit/BoundLineEdit.h"

#include <QSignalBlocker>

namespace Tavrin {

BoundLineEdit::BoundLineEdit(const QString &placeholder, Binding<std::string> binding, QWidget *parent)
    : QLineEdit(parent), binding_(std::move(binding)) {
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &edited) {
        binding_.write(edited.toStdString());
        refresh();
    });
    refresh();
}

void BoundLineEdit::refresh() {
    const QString held = QString::fromStdString(binding_.read());
    if (held == text())
        return;
    const QSignalBlocker quiet(this);
    setText(held);
}

} // namespace Tavrin

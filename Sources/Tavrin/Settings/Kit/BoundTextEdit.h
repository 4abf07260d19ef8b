#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <QPlainTextEdit>

namespace Tavrin {

// A multi-line text field bound to a String of a model, written at every edit. Its height follows
// the text between a least and a most number of lines; longer text scrolls inside it. A refresh that
// brings the text the field already shows leaves it alone, so typing keeps its cursor and focus.
// Tab and Shift-Tab leave it, as they leave a one-line field.
class BoundTextEdit : public QPlainTextEdit {
public:
    BoundTextEdit(const QString &placeholder, int fewestLines, int mostLines, Binding<std::string> binding,
                  QWidget *parent = nullptr);

    void refresh();
    // The lines the field is tall enough to show at once.
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int heightFor(int lines) const;

    Binding<std::string> binding_;
    int fewestLines_;
    int mostLines_;
};

} // namespace Tavrin

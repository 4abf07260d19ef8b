#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>

#include <algorithm>

namespace Tavrin {

BoundTextEdit::BoundTextEdit(const QString &placeholder, int fewestLines, int mostLines,
                             Binding<std::string> binding, QWidget *parent)
    : QPlainTextEdit(parent), binding_(std::move(binding)), fewestLines_(fewestLines), mostLines_(mostLines) {
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A field of a form, not a document: Tab and Shift-Tab go on to the next and the previous
    // control instead of typing a tab.
    setTabChangesFocus(true);
    // The plain-text layout measures the document in lines, wrapped lines included.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        binding_.write(toPlainText().toStdString());
        refresh();
    });
    refresh();
}

void BoundTextEdit::refresh() {
    const QString held = QString::fromStdString(binding_.read());
    if (held == toPlainText())
        return;
    const QSignalBlocker quiet(this);
    setPlainText(held);
    updateGeometry();
}

int BoundTextEdit::shownLines() const {
    return std::clamp(document()->lineCount(), fewestLines_, mostLines_);
}

int BoundTextEdit::heightFor(int lines) const {
    const auto margins = contentsMargins();
    const auto inner = viewportMargins();
    const int documentMargin = static_cast<int>(2 * document()->documentMargin());
    return lines * fontMetrics().lineSpacing() + documentMargin + margins.top() + margins.bottom() +
           inner.top() + inner.bottom();
}

QSize BoundTextEdit::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), heightFor(shownLines())};
}

QSize BoundTextEdit::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), heightFor(shownLines())};
}

} // namespace Tavrin

#include "Tavrin/Settings/Kit/ElidedLabel.h"

#include "Tavrin/Settings/Kit/SettingsStyle.h"

namespace Tavrin {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), mode_(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const ShownText &text) {
    full_ = text.text();
    SettingsStyle::setToolTip(*this, text);
    // Accessibility would otherwise describe the label by the tooltip's markup.
    setAccessibleDescription(full_);
    setAccessibleName(full_);
    elide();
}

// It would like its whole text's width, and takes less rather than widening what holds it.
QSize ElidedLabel::sizeHint() const {
    ensurePolished();
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_) + margins.left() + margins.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {shortest, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

// The style sheet's font applies once polished, so the width is measured with it.
void ElidedLabel::elide() {
    ensurePolished();
    setText(fontMetrics().elidedText(full_, mode_, std::max(width(), shortest)));
}

} // namespace Tavrin

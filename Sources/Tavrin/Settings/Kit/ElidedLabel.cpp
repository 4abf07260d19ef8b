#include "Tavrin/Settings/Kit/ElidedLabel.h"

#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QFontMetricsF>

#include <cmath>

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
    // A longer text asks its layout for more room before it is cut to the old width.
    updateGeometry();
    elide();
}

// It would like its whole text's width, and takes less rather than widening what holds it.
QSize ElidedLabel::sizeHint() const {
    ensurePolished();
    const QMargins margins = contentsMargins();
    return {wholeWidth() + margins.left() + margins.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {shortest, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

int ElidedLabel::wholeWidth() const {
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_)));
}

// The style sheet's font applies once polished, so the width is measured with it.
void ElidedLabel::elide() {
    ensurePolished();
    // Eliding measures in fractions of a point: a text given exactly its rounded advance could lose
    // its last character, so the whole text is kept wherever its rounded-up width fits.
    const int room = std::max(contentsRect().width() - 2 * margin(), shortest);
    setText(wholeWidth() <= room ? full_ : fontMetrics().elidedText(full_, mode_, room));
}

} // namespace Tavrin

#include "Tavrin/Settings/Kit/ElidedLabel.h"

namespace Tavrin {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setWordWrap(false);
}

void ElidedLabel::setFullText(const QString &text) {
    full_ = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

// The style sheet's font applies once polished, so the width is measured with it.
void ElidedLabel::elide() {
    ensurePolished();
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 40)));
}

} // namespace Tavrin

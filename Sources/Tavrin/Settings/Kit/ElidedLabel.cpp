#include "Tavrin/Settings/Kit/ElidedLabel.h"

#include "Tavrin/Settings/Kit/SettingsStyle.h"

namespace Tavrin {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text) {
    // A path or a typed key: on one line, and long only within reason.
    full_ = SettingsStyle::bounded(text, Base::Text::shownMessageLimit);
    setToolTip(SettingsStyle::plainToolTip(full_));
    // Accessibility would otherwise describe the label by the tooltip's markup.
    setAccessibleDescription(full_);
    setAccessibleName(full_);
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

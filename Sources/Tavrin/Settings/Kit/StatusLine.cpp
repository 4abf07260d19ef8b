/*
 * Pairs a painted dot with a label. `setState` changes the dot, the label, the stored colour and
 * the accessible name together, so they agree; before its first call the colour is an invalid
 * `QColor` and the text is empty.
 */
#include "Tavrin/Settings/Kit/StatusLine.h"

#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Tavrin {

class StatusLine::Dot : public QWidget {
public:
    Dot() { setFixedSize(StatusLine::dot, StatusLine::dot); }
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(rect());
    }
};

StatusLine::StatusLine(int points, QWidget *parent)
    : QWidget(parent), dot_(new Dot), text_(SettingsStyle::label(QString(), points)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Both children were made without a parent; adding them to this widget's layout gives them
    // one, which deletes them.
    layout->addWidget(dot_);
    layout->addWidget(text_);
}

void StatusLine::setState(bool isReady, const QString &text) {
    colour_ = isReady ? ready() : waiting();
    dot_->colour = colour_;
    // `colour` is a plain field, so a repaint has to be asked for.
    dot_->update();
    text_->setText(text);
    setAccessibleName(text);
}

QString StatusLine::text() const {
    return text_->text();
}

} // namespace Tavrin

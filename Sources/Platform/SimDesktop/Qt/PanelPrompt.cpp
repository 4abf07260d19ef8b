/*
 * Shows one line that serves two questions, with texts swapped each time it asks. Return and the
 * button both emit the answer with the current question, and neither hides the line, so the panel
 * must dismiss it once it accepts.
 */
#include "Platform/SimDesktop/Qt/PanelPrompt.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Platform::Simulated {

PanelPrompt::PanelPrompt(QWidget *panel)
    : QWidget(panel), label_(new QLabel(this)), field_(new QLineEdit(this)), answer_(new QPushButton(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_->setBuddy(field_);
    // The panel's default button stays the panel's: Return in the field answers this line only.
    answer_->setAutoDefault(false);
    connect(answer_, &QPushButton::clicked, this, [this] { emit answered(question_, field_->text()); });
    layout->addWidget(label_);
    layout->addWidget(field_, 1);
    layout->addWidget(answer_);
    // Filtering the field's events catches Return and Escape before the field sees them.
    field_->installEventFilter(this);
    hide();
}

void PanelPrompt::ask(Question question) {
    // Kept because the answer is emitted later and must carry the question it belongs to.
    question_ = question;
    const bool goTo = question == Question::goTo;
    label_->setText(goTo ? QStringLiteral("前往文件夹：") : QStringLiteral("新文件夹名称："));
    field_->setAccessibleName(goTo ? QStringLiteral("前往文件夹") : QStringLiteral("新文件夹名称"));
    field_->setText(goTo ? QString() : QStringLiteral("未命名文件夹"));
    answer_->setText(goTo ? QStringLiteral("前往") : QStringLiteral("创建"));
    show();
    field_->setFocus(Qt::OtherFocusReason);
    // Selected so that typing replaces the proposed folder name at once.
    field_->selectAll();
}

bool PanelPrompt::eventFilter(QObject *watched, QEvent *event) {
    if (watched != field_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit answered(question_, field_->text());
        // Returning true consumes the key, which would otherwise go on to the field and could
        // reach the panel around it.
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Hidden before the signal, so a listener that moves the focus finds the line already
        // gone.
        hide();
        emit dismissed();
        return true;
    }
    return false;
}

} // namespace Platform::Simulated

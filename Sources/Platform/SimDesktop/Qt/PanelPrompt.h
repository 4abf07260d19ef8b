#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Platform::Simulated {

// The line under a file panel's folder buttons that asks for a path to go to or for a new folder's
// name, shown only while it asks. Return in its field answers it and Escape closes it, never the
// panel; an answer the panel refuses leaves it open with the text as typed.
class PanelPrompt : public QWidget {
    Q_OBJECT

public:
    enum class Question { goTo, newFolder };

    explicit PanelPrompt(QWidget *panel);

    // Shows the line for `question`, its field focused and its proposed text selected.
    void ask(Question question);
    // Hides the line (the panel decides where the focus goes next).
    void dismiss() { hide(); }

signals:
    void answered(Question question, const QString &text);
    // Escape in the field: the line is hidden already.
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Question question_ = Question::goTo;
    QLabel *label_;
    QLineEdit *field_;
    QPushButton *answer_;
};

} // namespace Platform::Simulated

#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <vector>

class QActionGroup;

namespace Tavrin {

// While the program asks a question (an alert, a file panel: `Platform::ModalQuestion`), the items
// of the menus it holds would act behind the question, so they read disabled, drawn and to
// Accessibility, and neither a click, the keys, a key equivalent nor a press triggers them, as the
// platform's menus under a modal panel; each item's own state comes back when the question is
// answered. The Edit menu is not held: it acts on the question's own field. Main thread only.
class QuestionHold : public QObject {
    Q_OBJECT
public:
    explicit QuestionHold(QObject *parent = nullptr);
    ~QuestionHold() override;

    // Every item of `menu`, those it has now and those it is given later.
    void hold(QMenu &menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The items stand in one group, disabled while a question is asked: an item's own enabled state
    // is kept and given back with the group's.
    QActionGroup *held_;
    std::vector<QPointer<QMenu>> menus_;
};

} // namespace Tavrin

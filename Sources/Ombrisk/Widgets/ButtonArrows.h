#pragma once

#include <QObject>

namespace Ombrisk {

// On the platform an arrow key does nothing on a push button, a switch or a check box; Qt's buttons
// move the focus on with it as Tab does (Down on the last rule's 删除 went to the window's sidebar,
// ⌘↑ on one button to the one before). One for the process, made by the application and kept
// while it runs: it swallows an arrow key sent to a button unless the button takes it
// (`ChoosingKeys::takesArrow`: a list's row, a segment, a pop-up, a recorder that records). A
// list, a slider, a field and a menu are no buttons and keep their arrows. Main thread only.
class ButtonArrows : public QObject {
public:
    explicit ButtonArrows(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace Ombrisk

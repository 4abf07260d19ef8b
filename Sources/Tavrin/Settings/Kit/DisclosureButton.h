#pragma once

#include <QToolButton>

namespace Tavrin {

// The title of a section that opens and closes below it, behind a triangle pointing right while
// closed and down while open: read by Accessibility as a disclosure triangle whose value is whether
// it is open (0/1). A click, Space or Return (unless the window has a default button) opens or closes it; Tab
// reaches it.
class DisclosureButton : public QToolButton {
public:
    // `section` is shown exactly while the button is open.
    DisclosureButton(const QString &title, QWidget &section, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace Tavrin

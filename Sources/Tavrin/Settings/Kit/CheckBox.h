#pragma once

#include <QCheckBox>

namespace Tavrin {

// A check box drawn by the settings window itself: a rounded square with a border in the ink, or
// filled with the accent and ticked when checked. The platform's box is a borderless dark square
// on the dark canvas.
class CheckBox : public QCheckBox {
public:
    static constexpr int side = 14;

    explicit CheckBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &point) const override;
};

} // namespace Tavrin

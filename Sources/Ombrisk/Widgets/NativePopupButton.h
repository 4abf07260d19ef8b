#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QVariant>

namespace Ombrisk {

// The kit's pop-up choice: a flat rounded field with the chosen title and an up-and-down chevron
// that opens its items in the popover menu (`NativeMenu`), the chosen item checked and focused.
// The items are the actions of its `menu()` (each may carry a value as its data); separators count
// as items but are never chosen. A click, Space, Up or Down opens it, and so does Return unless the
// window has an enabled default button (`ChoosingKeys`), and so does a press through Accessibility, where it
// reads as a pop-up button telling its choice as its value. Main thread only.
class NativePopupButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 30;
    static constexpr int minimumWidth = 110;
    static constexpr int titleAllowance = 42;

    explicit NativePopupButton(QWidget *parent = nullptr);

    QAction *addItem(const QString &title, const QVariant &value = {});
    void clear();
    QMenu &menu() { return menu_; }
    const QMenu &menu() const { return menu_; }
    int count() const { return int(menu_.actions().size()); }

    // -1 when nothing is chosen.
    int currentIndex() const;
    void setCurrentIndex(int index);
    QVariant currentData() const;
    // Chooses the first item carrying `value`; false (nothing changed) when none does.
    bool setCurrentData(const QVariant &value);
    QString currentText() const;
    // The first item titled `title`, -1 when none is.
    int findText(const QString &title) const;

    // Open between the opening and a choice or a dismissal.
    bool isExpanded() const { return expanded_; }
    // Opens the menu; nothing when disabled or without items.
    void showPopup();

    QSize sizeHint() const override;

signals:
    // The current item changed, by the user or by the program.
    void currentIndexChanged(int index);
    // The user chose an item (also the one already current).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(QAction *item);
    // Paints the current item's title and tells it to Accessibility.
    void showCurrent();

    QMenu menu_;
    QAction *current_ = nullptr;
    bool expanded_ = false;
};

} // namespace Ombrisk

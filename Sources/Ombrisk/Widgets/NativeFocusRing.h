#pragma once

#include "Ombrisk/Widgets/NativeFocusRingView.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace Ombrisk {

// Where the keyboard focus is, shown as the platform does: a ring of the accent colour around the
// focused control, hugging its rounded shape, drawn over the control's surroundings (a control
// cannot paint outside itself, so the ring is a view of its own above it). One for the process,
// made by the application and kept while it runs; it follows the focus through every window.
//
// Nothing shows while a window's focus is where the window put it (its opening marks nothing). Once
// the user placed it, the ring shows for a text field (or multi-line field) whatever put the focus
// there, since typing goes there; for any other control only while its window is driven from the
// keyboard: Tab, Shift-Tab or a shortcut moved the focus there last, not a click. The window keeps
// that mode while it is in the back or a menu is open, so the ring comes back with it. Controls of
// menus and other pop-ups draw their own highlight and get none. Main thread only.
class NativeFocusRing : public QObject {
    Q_OBJECT
public:
    // The widget property a control gives the corner radius of its shape in (a capsule asks for
    // more than half its height); a control without one is taken as slightly rounded.
    static constexpr const char *radiusProperty = "focusRingRadius";
    static constexpr double defaultRadius = 3;
    // The band around a control the ring covers: room a column that cuts what stands out of it
    // leaves at its edges.
    static constexpr int reach = NativeFocusRingView::reach;

    // `accent` is read at every drawing, so a palette change shows at once.
    explicit NativeFocusRing(std::function<QColor()> accent, QObject *parent = nullptr);
    ~NativeFocusRing() override;

    static void setRadius(QWidget &control, double radius);
    // The widget property a control sets while its face is filled with the accent (a switch or a
    // toggle that is on): the ring then stands out of the face too, not only of the ground.
    static constexpr const char *accentFaceProperty = "focusRingAccentFace";
    static void setAccentFace(QWidget &control, bool filled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focus);
    void place();
    bool shows(const QWidget &focus) const;

    std::function<QColor()> accent_;
    QPointer<QWidget> target_;
    QPointer<NativeFocusRingView> view_;
};

} // namespace Ombrisk

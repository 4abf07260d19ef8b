#include "Ombrisk/Widgets/NativeFocusRing.h"

#include "Ombrisk/Widgets/NativeFocusRingView.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace Ombrisk {

namespace {

// Kept on each window: who placed its focus last. Until the user does, the focus is the window's own
// choice (made at its opening) and shows nothing.
constexpr const char *placedByProperty = "focusRingPlacedBy";
enum class PlacedBy { window, pointer, keyboard };

PlacedBy placedBy(const QWidget &window) {
    return PlacedBy(window.property(placedByProperty).toInt());
}

bool takesText(const QWidget &widget) {
    if (qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget))
        return true;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(&widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(&widget))
        return !rich->isReadOnly();
    return false;
}

// The part of the control's window the ring may cover, in the window's coordinates: each scroll
// area's view around the control cuts it, except on a side where the control stands wholly inside
// that view; there the ring reaches over the view's edge. A row at the top or the side of a column
// keeps its whole ring; a control the view cuts is ringed only where it shows.
QRect allowedArea(const QWidget &control) {
    const QWidget *window = control.window();
    const QRect shape(control.mapTo(window, QPoint(0, 0)), control.size());
    QRect allowed = window->rect().adjusted(-NativeFocusRing::reach, -NativeFocusRing::reach,
                                            NativeFocusRing::reach, NativeFocusRing::reach);
    const QWidget *inner = &control;
    for (const QWidget *outer = control.parentWidget(); outer && !inner->isWindow();
         inner = outer, outer = outer->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(outer);
        if (!area || area->viewport() != inner)
            continue;
        const QRect view(inner->mapTo(window, QPoint(0, 0)), inner->size());
        QRect open = view;
        if (shape.top() >= view.top())
            open.setTop(view.top() - NativeFocusRing::reach);
        if (shape.left() >= view.left())
            open.setLeft(view.left() - NativeFocusRing::reach);
        if (shape.bottom() <= view.bottom())
            open.setBottom(view.bottom() + NativeFocusRing::reach);
        if (shape.right() <= view.right())
            open.setRight(view.right() + NativeFocusRing::reach);
        allowed &= open;
    }
    return allowed;
}

} // namespace

NativeFocusRing::NativeFocusRing(std::function<QColor()> accent, QObject *parent)
    : QObject(parent), accent_(std::move(accent)) {
    if (auto *application = QCoreApplication::instance())
        application->installEventFilter(this);
    follow(QApplication::focusWidget());
}

NativeFocusRing::~NativeFocusRing() {
    delete view_;
}

void NativeFocusRing::setRadius(QWidget &control, double radius) {
    control.setProperty(radiusProperty, radius);
}

void NativeFocusRing::setAccentFace(QWidget &control, bool filled) {
    // Unchanged, it sends nothing: a control may say so at every paint.
    if (control.property(accentFaceProperty).toBool() != filled)
        control.setProperty(accentFaceProperty, filled);
}

bool NativeFocusRing::shows(const QWidget &focus) const {
    if (focus.isWindow() || !(focus.focusPolicy() & Qt::TabFocus) || focus.inherits("QMenu"))
        return false;
    const Qt::WindowType kind = focus.window()->windowType();
    if (kind == Qt::Popup || kind == Qt::ToolTip)
        return false;
    switch (placedBy(*focus.window())) {
    case PlacedBy::keyboard:
        return true;
    case PlacedBy::pointer:
        return takesText(focus);
    case PlacedBy::window:
        return false;
    }
    return false;
}

bool NativeFocusRing::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        // A dialog being shown tells its focus widget it has the focus, as if Tab had brought it
        // there, before the dialog's window is even active: only a widget that holds the focus has
        // been given it.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->hasFocus()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason)
                widget->window()->setProperty(placedByProperty, int(PlacedBy::keyboard));
            else if (reason == Qt::MouseFocusReason)
                widget->window()->setProperty(placedByProperty, int(PlacedBy::pointer));
            follow(widget);
        }
        break;
    case QEvent::FocusOut:
        if (watched == target_)
            follow(nullptr);
        break;
    case QEvent::DynamicPropertyChange:
        if (watched == target_ &&
            static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == accentFaceProperty)
            place();
        break;
    // The control or anything around it moved, changed size, came or went (a page scrolled, a
    // row appeared above it): the ring goes with it.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (auto *widget = qobject_cast<QWidget *>(watched);
            target_ && widget && (widget == target_ || widget->isAncestorOf(target_)))
            place();
        break;
    default:
        break;
    }
    return false;
}

void NativeFocusRing::follow(QWidget *focus) {
    target_ = focus && shows(*focus) ? focus : nullptr;
    place();
}

void NativeFocusRing::place() {
    if (!target_ || !target_->isVisible()) {
        if (view_)
            view_->hide();
        return;
    }
    QWidget *host = target_->window();
    const QRect shape(target_->mapTo(host, QPoint(0, 0)), target_->size());
    const QRect allowed = allowedArea(*target_);
    if (!allowed.intersects(shape)) {
        if (view_)
            view_->hide();
        return;
    }
    if (!view_)
        view_ = new NativeFocusRingView(accent_, host);
    else if (view_->parentWidget() != host)
        view_->setParent(host);
    const QVariant radius = target_->property(radiusProperty);
    view_->surround(shape, radius.isValid() ? radius.toDouble() : defaultRadius,
                    target_->property(accentFaceProperty).toBool(), allowed);
    view_->raise();
    view_->show();
}

} // namespace Ombrisk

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

// The widget the ring is drawn in: the viewport of the nearest scroll area around the control (so
// the ring scrolls and is cut with it), else its window.
QWidget *hostOf(QWidget &control) {
    QWidget *inner = &control;
    for (QWidget *outer = control.parentWidget(); outer; inner = outer, outer = outer->parentWidget()) {
        if (outer->isWindow())
            return outer;
        if (const auto *area = qobject_cast<QAbstractScrollArea *>(outer); area && area->viewport() == inner)
            return inner;
    }
    return control.window();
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
    QWidget *host = hostOf(*target_);
    if (!view_)
        view_ = new NativeFocusRingView(accent_, host);
    else if (view_->parentWidget() != host)
        view_->setParent(host);
    const QVariant radius = target_->property(radiusProperty);
    view_->surround(QRect(target_->mapTo(host, QPoint(0, 0)), target_->size()),
                    radius.isValid() ? radius.toDouble() : defaultRadius,
                    target_->property(accentFaceProperty).toBool());
    view_->raise();
    view_->show();
}

} // namespace Ombrisk

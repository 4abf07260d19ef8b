/*
 * Turns one session input event into the matching Qt window system calls. Local monitors come
 * first and their result replaces the event; a switch on its type then picks the key, modifier,
 * mouse or wheel routine, while without a window a key down can still reach the key equivalents.
 * Held buttons and the window last entered live in file-wide variables without a lock, so this
 * belongs on the GUI thread. Key handling uses Qt's accepted answer at once, which relies on the
 * synchronous delivery that Integration::initialize switches on.
 */
#include "SimDesktop/Qt/InputDispatch.h"

#include "SimDesktop/Qt/AppEventMonitors.h"
#include "SimDesktop/Qt/KeyEquivalents.h"
#include "SimDesktop/Qt/KeyMapping.h"
#include "SimDesktop/Qt/Window.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include <qpa/qwindowsysteminterface.h>

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace SimDesktopQt {

namespace {

namespace Type = SimDesktop::EventType;
namespace Field = SimDesktop::EventField;

// Qt synthesises double clicks from press times and wants milliseconds.
ulong qtTime(std::uint64_t nanoseconds) {
    return static_cast<ulong>(nanoseconds / 1000000);
}

// Numbers 0 to 4 have fixed Qt names. From 5 on the extra buttons are consecutive bits, so a shift
// finds them: 5 gives ExtraButton3 (0x20), 6 gives 0x40. Negative numbers give NoButton, which
// leaves the held buttons unchanged.
Qt::MouseButton qtButton(std::int64_t number) {
    switch (number) {
    case 0:
        return Qt::LeftButton;
    case 1:
        return Qt::RightButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::BackButton;
    case 4:
        return Qt::ForwardButton;
    default:
        return number > 4 && number < 28 ? Qt::MouseButton(int(Qt::ExtraButton3) << (number - 5))
                                         : Qt::NoButton;
    }
}

// Changed by presses and releases alone, so the moves in between still report the button of a
// drag.
Qt::MouseButtons heldButtons;
// A QPointer clears itself when its window is destroyed, so no leave event goes to a dead window.
QPointer<QWindow> windowUnderPointer;

void deliverKey(QWindow *window, const SystemValues::AppEvent &e) {
    const bool down = e.type == Type::KeyDown;
    // Without characters, a key still resolves if its code is in the named table; otherwise it is
    // Key_unknown.
    const std::string ignoring = e.charactersIgnoringModifiers.value_or(std::string());
    const int key = KeyMapping::key(e.keyCode, ignoring, e.modifierFlags);
    const QString text = KeyMapping::text(e.keyCode, e.characters.value_or(std::string()), e.modifierFlags);
    const Qt::KeyboardModifiers modifiers = KeyMapping::modifiers(e.modifierFlags);
    const bool accepted = QWindowSystemInterface::handleExtendedKeyEvent(
        window, qtTime(e.timestamp), down ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, e.keyCode,
        e.keyCode, static_cast<quint32>(e.modifierFlags), text, e.isARepeat);
    // The original platform's text system turns an unhandled ⌃H into "delete backward" (Qt's key
    // bindings list Meta+H as Backspace, but its line edits only act on the Backspace key itself).
    if (down && !accepted && key == Qt::Key_H && modifiers == Qt::MetaModifier) {
        // Press and release both go out on the key down; the physical key up later still arrives
        // as a release of H.
        for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleExtendedKeyEvent(
                window, qtTime(e.timestamp), type, Qt::Key_Backspace, Qt::NoModifier, e.keyCode, e.keyCode,
                static_cast<quint32>(e.modifierFlags), QString(), e.isARepeat, 1, false);
    }
}

void deliverFlags(QWindow *window, const SystemValues::AppEvent &e) {
    const auto modifier = KeyMapping::modifierKey(e.keyCode);
    if (!modifier)
        return; // Fn and unknown keys: monitors and taps saw them, Qt has no key for them
    // The event type does not tell press from release; the key's own bit in the new flags does.
    // Code 55 with the Command bit set is a press of Key_Control, without it a release.
    const bool down = e.modifierFlags & modifier->flag;
    QWindowSystemInterface::handleExtendedKeyEvent(
        window, qtTime(e.timestamp), down ? QEvent::KeyPress : QEvent::KeyRelease, modifier->key,
        KeyMapping::modifiers(e.modifierFlags), e.keyCode, e.keyCode, static_cast<quint32>(e.modifierFlags),
        QString(), false);
}

void trackEnter(QWindow *window, QPointF local, QPointF global) {
    if (windowUnderPointer == window)
        return;
    if (windowUnderPointer)
        QWindowSystemInterface::handleLeaveEvent(windowUnderPointer);
    windowUnderPointer = window;
    QWindowSystemInterface::handleEnterEvent(window, local, global);
}

void deliverMouse(QWindow *window, const SystemValues::AppEvent &e) {
    const QPointF global(e.location.x, e.location.y);
    // Needs an existing platform window. With its top left at (100, 50), global (130, 70) becomes
    // local (30, 20).
    const QPointF local = global - QPointF(window->handle()->geometry().topLeft());
    if (auto *system = WindowSystem::instance())
        system->setPointer(global);
    // Left and right events name their button by type; the others carry its number.
    const int cgButton = e.type == Type::LeftMouseDown || e.type == Type::LeftMouseUp     ? 0
                         : e.type == Type::RightMouseDown || e.type == Type::RightMouseUp ? 1
                                                                                          : e.buttonNumber;
    // Moves and drags keep these defaults; only the held buttons tell a drag from a plain move.
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (e.type) {
    case Type::LeftMouseDown:
    case Type::RightMouseDown:
    case Type::OtherMouseDown:
        type = QEvent::MouseButtonPress;
        button = qtButton(cgButton);
        // Qt expects the button state after the event, so a press already includes its button and
        // a release no longer does.
        heldButtons |= button;
        break;
    case Type::LeftMouseUp:
    case Type::RightMouseUp:
    case Type::OtherMouseUp:
        type = QEvent::MouseButtonRelease;
        button = qtButton(cgButton);
        heldButtons &= ~Qt::MouseButtons(button);
        break;
    default:
        break;
    }
    // While a button stays down, moves send no enter or leave. Releasing the last button catches
    // up, since heldButtons is already empty here; a press enters its window first in any case.
    if (!heldButtons || type == QEvent::MouseButtonPress)
        trackEnter(window, local, global);
    QWindowSystemInterface::handleMouseEvent(window, qtTime(e.timestamp), local, global, heldButtons, button,
                                             type, KeyMapping::modifiers(e.modifierFlags));
}

void deliverWheel(QWindow *window, const SystemValues::AppEvent &e, const SystemValues::Event &raw) {
    const QPointF global(e.location.x, e.location.y);
    const QPointF local = global - QPointF(window->handle()->geometry().topLeft());
    QPoint pixel;
    QPoint angle;
    // Axis 1 is vertical, axis 2 horizontal. A continuous device reports points: a vertical 5
    // gives pixel (0, 5) and angle (0, 60). Otherwise pixel stays null and 3 lines give an angle
    // of 360.
    if (raw.integerField(Field::ScrollIsContinuous) != 0) {
        pixel = QPoint(int(raw.integerField(Field::ScrollPointDeltaAxis2)),
                       int(raw.integerField(Field::ScrollPointDeltaAxis1)));
        // Ten points make a line, and a line is Qt's 120 eighths of a degree.
        angle = pixel * 12;
    } else {
        angle = QPoint(int(raw.integerField(Field::ScrollDeltaAxis2)) * 120,
                       int(raw.integerField(Field::ScrollDeltaAxis1)) * 120);
    }
    QWindowSystemInterface::handleWheelEvent(window, qtTime(e.timestamp), local, global, pixel, angle,
                                             KeyMapping::modifiers(e.modifierFlags), Qt::NoScrollPhase,
                                             Qt::MouseEventNotSynthesized, false);
}

} // namespace

void dispatchAppEvent(QWindow *window, const SystemValues::AppEvent &event, const SystemValues::Event &raw) {
    auto passed = runLocalMonitors(event);
    if (!passed)
        return;
    // A monitor may have replaced the event, so use `e` from here on, not `event`. `passed` owns
    // it and has to outlive the scope below.
    const SystemValues::AppEvent &e = *passed;
    CurrentAppEventScope scope(e, raw);
    if (!window) {
        // With no key window the front application still has its menu bar, which takes key
        // equivalents; everything else has no target.
        if (e.type == Type::KeyDown)
            KeyEquivalents::perform(KeyMapping::key(e.keyCode,
                                                    e.charactersIgnoringModifiers.value_or(std::string()),
                                                    e.modifierFlags),
                                    KeyMapping::modifiers(e.modifierFlags));
        return;
    }
    switch (e.type) {
    case Type::KeyDown:
    case Type::KeyUp:
        deliverKey(window, e);
        break;
    case Type::FlagsChanged:
        deliverFlags(window, e);
        break;
    case Type::LeftMouseDown:
    case Type::LeftMouseUp:
    case Type::RightMouseDown:
    case Type::RightMouseUp:
    case Type::OtherMouseDown:
    case Type::OtherMouseUp:
    case Type::MouseMoved:
    case Type::LeftMouseDragged:
    case Type::RightMouseDragged:
    case Type::OtherMouseDragged:
        deliverMouse(window, e);
        break;
    case Type::ScrollWheel:
        deliverWheel(window, e, raw);
        break;
    default:
        break;
    }
}

// Derives the raw event from `event` and takes the normal path. An unknown window number or an
// absent window system gives a null target, so past the monitors only a key down can have an
// effect.
void injectAppEvent(const SystemValues::AppEvent &event, std::uint32_t windowNumber) {
    auto *system = WindowSystem::instance();
    Window *target = system ? system->window(windowNumber) : nullptr;
    SystemValues::Event raw = event.event();
    dispatchAppEvent(target ? target->window() : nullptr, event, raw);
}

} // namespace SimDesktopQt

#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>

// What a person's keys, pointer and drops send a text field in a window of its own, under the key
// scheme the program runs under (⌘ is Control, ⌥ is Alt). The pointer acts on the field's first
// line, at a fraction of its width.
class FieldEvents {
public:
    FieldEvents() { new QVBoxLayout(&window_); }
    FieldEvents(const FieldEvents &) = delete;
    FieldEvents &operator=(const FieldEvents &) = delete;

    // Shows `field` in the window, of one size whatever it holds (so the pointer lands on the same
    // characters in each), with the focus; the pointer's events go to `surface`.
    void place(QWidget *field, QWidget *surface, bool multiLine) {
        field_ = field;
        surface_ = surface;
        multiLine_ = multiLine;
        field->setFixedSize(550, multiLine ? 110 : field->sizeHint().height());
        window_.layout()->addWidget(field);
        window_.resize(570, 160);
        window_.show();
        QApplication::processEvents();
        field->setFocus();
    }
    bool multiLine() const { return multiLine_; }
    QWidget *field() const { return field_; }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &typed = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(field_, &down);
    }
    void press(QKeySequence::StandardKey key) {
        const QKeyCombination keys = QKeySequence::keyBindings(key).value(0)[0];
        press(keys.key(), keys.keyboardModifiers());
    }
    void type(const QString &text) {
        for (const QChar c : text)
            press(c.toUpper().unicode(), Qt::NoModifier, c);
    }
    // The line's start or end; the document's in a note.
    void toStart() {
        press(multiLine_ ? QKeySequence::MoveToStartOfDocument : QKeySequence::MoveToStartOfLine);
    }
    void toEnd() { press(multiLine_ ? QKeySequence::MoveToEndOfDocument : QKeySequence::MoveToEndOfLine); }

    // The point at that fraction of the first line. The field is laid out as the last act left it,
    // as a click after a paint finds it.
    QPointF point(double across) const {
        field_->repaint();
        return {surface_->width() * across, multiLine_ ? 8.0 : surface_->height() / 2.0};
    }
    void doubleClick(QPointF at) {
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            send(type, at, down ? Qt::LeftButton : Qt::NoButton);
        }
    }
    void drag(QPointF from, QPointF to) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Text of another application dropped there.
    void drop(QPointF at, const QString &text) {
        QMimeData data;
        data.setText(text);
        // The toolkit delivers a drop only where the drag entered first.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface_, &enter);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface_, &event);
    }

private:
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, surface_->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(surface_, &event);
    }

    QWidget window_;
    QWidget *field_ = nullptr;
    QWidget *surface_ = nullptr;
    bool multiLine_ = false;
};

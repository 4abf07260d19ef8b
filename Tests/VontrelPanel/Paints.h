#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>

namespace SwitcherTesting {

// Counts the paints of the widget it watches (`installEventFilter`). A window paints once the
// platform tells it is exposed, which may come on a later turn of the event loop than its showing,
// so a first paint is waited for here, on the thread that paints.
class Paints : public QObject {
public:
    int count() const { return count_; }
    // Runs the thread's events until a paint past `before` has ended; whether one did in `limit`.
    bool waitPast(int before, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (count_ == before && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return count_ > before;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

} // namespace SwitcherTesting

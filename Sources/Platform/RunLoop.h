#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;
class QThread;

namespace Platform {

// An event loop that can hold tap sources: the Qt main loop, or a worker thread of our own that
// runs its own Qt event loop (the switcher's input thread). Tap callbacks and work queued with
// `perform` run on the loop's thread, and only while that loop runs.
class RunLoop {
public:
    // Starts a named worker thread and returns once its loop runs. Destruction stops the loop and
    // joins the thread; nothing queued afterwards runs.
    explicit RunLoop(const std::string &name);
    ~RunLoop();
    RunLoop(const RunLoop &) = delete;
    RunLoop &operator=(const RunLoop &) = delete;

    // The main thread's loop. Needs the QCoreApplication to exist.
    static RunLoop &main();

    QThread *thread() const;
    // An object living on the loop's thread: the context of notifiers, timers and queued calls.
    QObject *context() const;
    bool isCurrent() const;
    // Queues `work` on the loop (FIFO with every other queued call on that thread).
    void perform(std::function<void()> work) const;
    // Queues `work` on the main thread: the one FIFO that timers and coroutine resumptions there
    // also go through. Without an application object (a plain tool) it runs at once.
    static void performOnMain(std::function<void()> work);

private:
    struct MainTag {};
    explicit RunLoop(MainTag);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform

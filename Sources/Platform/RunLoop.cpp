/*
 * Ties an event loop to one QObject, the context, which lives on the loop's thread. Posting work
 * means queueing a call on that object, and asking for the loop's thread means asking the object,
 * so worker loops and the main loop share one path.
 */
#include "Platform/RunLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace Platform {

struct RunLoop::State {
    std::unique_ptr<QThread> thread; // empty for the main loop
    QObject *context = nullptr;
};

RunLoop::RunLoop(const std::string &name) : state_(std::make_unique<State>()) {
    state_->thread = std::make_unique<QThread>();
    state_->thread->setObjectName(QString::fromStdString(name));
    state_->context = new QObject;
    // Moved before the thread starts, from the thread that created it: a QObject can only be
    // pushed away from its current thread.
    state_->context->moveToThread(state_->thread.get());
    QObject::connect(state_->thread.get(), &QThread::finished, state_->context, &QObject::deleteLater);
    state_->thread->start(QThread::TimeCriticalPriority);
}

RunLoop::RunLoop(MainTag) : state_(std::make_unique<State>()) {
    state_->context = new QObject;
    // main() may first be called off the main thread, so the context is moved explicitly.
    state_->context->moveToThread(QCoreApplication::instance()->thread());
}

RunLoop::~RunLoop() {
    if (state_->thread) {
        state_->thread->quit();
        state_->thread->wait(); // the context went with the thread's last deferred deletes
    } else {
        delete state_->context;
    }
}

RunLoop &RunLoop::main() {
    static RunLoop *loop = new RunLoop(MainTag{}); // lives as long as the process
    return *loop;
}

QThread *RunLoop::thread() const {
    return state_->context->thread();
}

QObject *RunLoop::context() const {
    return state_->context;
}

bool RunLoop::isCurrent() const {
    return QThread::currentThread() == thread();
}

void RunLoop::perform(std::function<void()> work) const {
    // Queued even from the loop's own thread, so the work never runs inside this call.
    QMetaObject::invokeMethod(state_->context, std::move(work), Qt::QueuedConnection);
}

void RunLoop::performOnMain(std::function<void()> work) {
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    main().perform(std::move(work));
}

} // namespace Platform

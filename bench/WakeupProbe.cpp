// A diagnostic preload for the idle figures of bench/shell-start-idle, never linked into the program:
//   LD_PRELOAD=libWakeupProbe.so WAKEUP_PROBE_LOG=file Tavrin
// It records from the moment the file exists (the bench creates it once the program idles), so
// the start is measured without its cost.
// A wake-up of the main thread is the return of a poll that was allowed to sleep (glib's poll or
// Qt's own ppoll). Every event the main thread delivers until it sleeps again is a cause of that
// wake-up; the first one woke it. One line per wake-up: the monotonic time in milliseconds, then
// each distinct cause, tab-separated, in delivery order.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimer>
#include <QtCore/private/qobject_p_p.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

int logFile = -1;
bool awake = false;
long long wokenAt = 0;
std::vector<std::string> causes;

bool onMainThread() {
    return ::gettid() == ::getpid();
}

long long nowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string className(const QObject *object) {
    if (!object)
        return "-";
    // The dynamic type: a class without its own meta-object would read as its base.
    int status = 0;
    char *demangled = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    std::string name = status == 0 ? demangled : object->metaObject()->className();
    std::free(demangled);
    if (!object->objectName().isEmpty())
        name += "'" + object->objectName().toStdString() + "'";
    return name;
}

// The owner tells whose timer or notifier it is: the receiver itself is a plain QTimer.
std::string ownedBy(const QObject *object) {
    return object->parent() ? " of " + className(object->parent()) : std::string();
}

// Code of the program is named by the bench from its symbol table (it exports none): the token
// "{module+0xoffset}" stands for it.
std::string codeAt(const void *address) {
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fname)
        return "?";
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%zx",
                  reinterpret_cast<std::size_t>(address) - reinterpret_cast<std::size_t>(info.dli_fbase));
    return std::string("{") + info.dli_fname + offset + "}";
}

// A functor slot: its implementation entry names a lambda's type; a member-function slot's entry
// names only the signature, so the member pointer stored after the base comes too. Both read by
// layout (the entry is the base's private member after its reference count).
std::string slotCode(const QtPrivate::QSlotObjectBase *slot) {
    const auto *bytes = reinterpret_cast<const char *>(slot);
    const void *entry = nullptr;
    const void *member = nullptr;
    std::memcpy(&entry, bytes + sizeof(void *), sizeof entry);
    std::memcpy(&member, bytes + sizeof(QtPrivate::QSlotObjectBase), sizeof member);
    return "slot " + codeAt(entry) + " " + codeAt(member);
}

std::string connectedSlots(QObject *sender) {
    const auto *data = QObjectPrivate::get(sender)->connections.loadRelaxed();
    const auto *vector = data ? data->signalVector.loadRelaxed() : nullptr;
    std::string text;
    for (int signal = 0; vector && signal < vector->count(); ++signal)
        for (auto *c = vector->at(signal).first.loadRelaxed(); c; c = c->nextConnectionList.loadRelaxed()) {
            if (c->isSlotObject)
                text += " -> " + slotCode(c->slotObj);
            else if (QObject *receiver = c->receiver.loadRelaxed())
                text += " -> " + className(receiver) +
                        "::" + receiver->metaObject()->method(c->method()).methodSignature().toStdString();
        }
    return text;
}

// A queued functor call keeps its slot object first after the base event (private data).
std::string queuedSlot(const QEvent *event) {
    const QtPrivate::QSlotObjectBase *slot = nullptr;
    std::memcpy(&slot, reinterpret_cast<const char *>(event) + sizeof(QAbstractMetaCallEvent), sizeof slot);
    return slot ? " -> " + slotCode(slot) : std::string();
}

std::string timerInterval(QObject *receiver, int id) {
    for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(receiver))
        if (timer.timerId == id)
            return std::to_string(timer.interval) + " ms";
    return "?";
}

std::string descriptorTarget(int fd) {
    char target[256];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
}

std::string describe(QObject *receiver, QEvent *event) {
    switch (event->type()) {
    case QEvent::Timer:
        if (const auto *timer = qobject_cast<QTimer *>(receiver))
            return "timer " + std::to_string(timer->interval()) + " ms" + ownedBy(timer) +
                   connectedSlots(receiver);
        return "timer " + timerInterval(receiver, static_cast<QTimerEvent *>(event)->timerId()) + " to " +
               className(receiver) + ownedBy(receiver);
    case QEvent::SockAct:
        if (const auto *notifier = qobject_cast<QSocketNotifier *>(receiver))
            return "socket " + descriptorTarget(static_cast<int>(notifier->socket())) + ownedBy(notifier) +
                   connectedSlots(receiver);
        return "socket event to " + className(receiver);
    case QEvent::MetaCall:
        return "queued call to " + className(receiver) + queuedSlot(event);
    default:
        return "event " + std::to_string(event->type()) + " to " + className(receiver);
    }
}

bool recording() {
    static const char *path = std::getenv("WAKEUP_PROBE_LOG");
    if (logFile < 0 && path)
        logFile = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    return logFile >= 0;
}

void endWakeup() {
    if (!awake)
        return;
    awake = false;
    std::string line = std::to_string(wokenAt);
    if (causes.empty())
        line += "\tnothing delivered";
    for (const auto &cause : causes)
        line += "\t" + cause;
    line += "\n";
    if (::write(logFile, line.data(), line.size()) < 0)
        logFile = -1;
    causes.clear();
}

void beginWakeup() {
    awake = true;
    wokenAt = nowMilliseconds();
}

bool onEvent(void **data) {
    if (awake && onMainThread()) {
        auto cause = describe(static_cast<QObject *>(data[0]), static_cast<QEvent *>(data[1]));
        if (std::find(causes.begin(), causes.end(), cause) == causes.end())
            causes.push_back(std::move(cause));
    }
    return false; // observe only: the event is delivered as usual
}

// Only the event loop's own polls: a tool's socket wait on the main thread is a blocking call
// inside a wake-up, not a new one.
bool fromEventLoop(const void *caller) {
    static const void *lastLoop = nullptr;
    if (caller == lastLoop)
        return true;
    Dl_info info{};
    if (!::dladdr(caller, &info) || !info.dli_fname)
        return false;
    const std::string library = info.dli_fname;
    if (library.find("libglib") == std::string::npos && library.find("libQt6Core") == std::string::npos)
        return false;
    lastLoop = caller;
    return true;
}

template <typename Function> Function real(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// A poll that may sleep, made by the main thread's event loop, ends the wake-up before it and
// begins the next one when it returns.
template <typename Poll> int watched(bool mayWait, const void *caller, Poll poll) {
    if (!mayWait || !onMainThread() || !fromEventLoop(caller))
        return poll();
    endWakeup();
    if (!recording())
        return poll();
    const int ready = poll();
    beginWakeup();
    return ready;
}

__attribute__((constructor)) void install() {
    // The program's child processes (tools, the relaunch script) run without the probe.
    ::unsetenv("LD_PRELOAD");
    QInternal::registerCallback(QInternal::EventNotifyCallback, onEvent);
}

} // namespace

extern "C" int poll(pollfd *fds, nfds_t count, int timeout) {
    static const auto next = real<int (*)(pollfd *, nfds_t, int)>("poll");
    return watched(timeout != 0, __builtin_return_address(0), [&] { return next(fds, count, timeout); });
}

extern "C" int ppoll(pollfd *fds, nfds_t count, const timespec *timeout, const sigset_t *mask) {
    static const auto next = real<int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *)>("ppoll");
    const bool mayWait = !timeout || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
    return watched(mayWait, __builtin_return_address(0), [&] { return next(fds, count, timeout, mask); });
}

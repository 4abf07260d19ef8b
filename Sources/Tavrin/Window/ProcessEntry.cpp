#include "Tavrin/Window/ProcessEntry.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace Tavrin::ProcessEntry {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT take the same orderly path as "退出 Tavrin", so a session that ends the
// program still gets its Caps Lock mapping back.
void terminateOnSignals(AppDelegate &delegate) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &delegate);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        delegate.quit();
    });
}

// The font database's first use has fontconfig look at every font file of the system, which over a
// cold cache (after a font update, or a cleared cache) and many fonts takes seconds. It happens here,
// before the keyboard tap exists, whose callback runs on this thread: a tap that waits a second is
// switched off. The fonts the window draws its Latin and Chinese texts with are found too.
void prepareFonts() {
    static_cast<void>(QFontDatabase::families());
    static_cast<void>(QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Tavrin 塔芬")));
}

// Ends the process at once, once the orderly path has run: every change was saved when it was
// made, so nothing is left to do but go. A thread may be held inside the kernel for good (a share
// whose server is gone answers no request it took), and the kernel keeps a process, with every
// descriptor it holds, until its last thread is out: without this, the program's connections to
// the desktop stayed open, so the desktop listed it as running and a launch brought back the
// lingering process instead of starting one. The desktop ends it (its descriptors closed first, so
// the desktop sees it go now, and none of its connections taking that for a loss whose handler
// would end the process with a status of its own); no destructor runs, none of which could wait
// for such a thread.
[[noreturn]] void leave(Platform::Desktop &desktop, int status) {
    std::cout.flush();
    std::cerr.flush();
    desktop.endProcess(status);
    // Never reached: the compiler does not follow a virtual call's promise not to return.
    std::abort();
}

} // namespace

int run(int argc, char **argv, const std::function<Platform::Desktop &()> &useDesktop,
        const EarlyModes &early, AppDelegate::Seams seams) {
    const std::vector<std::string> arguments(argv, argv + argc);
    for (const auto *mode : {&early.updateHelper, &early.archiveVerification})
        if (*mode)
            if (const auto status = (*mode)(arguments))
                return *status;
    auto &desktop = useDesktop();
    QApplication application(argc, argv);
    prepareFonts();
    // The window only hides when closed; the program lives in the menu bar.
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        AppDelegate delegate(desktop, LaunchOptions(arguments), std::move(seams));
        terminateOnSignals(delegate);
        // A quit asked of the application itself (a check's verdict) is a termination too: the
        // engines stop and the Caps Lock mapping goes back. The path runs once, whoever asked first.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::quit);
        QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
        status = QApplication::exec();
        // An audit ends the event loop with its status itself; the ending is the same orderly one.
        delegate.terminate();
        // The delegate goes before the process does: what it owns cleans up after itself (an
        // isolated run's temporary folders are removed), and none of it waits for a reading thread.
    }
    leave(desktop, status);
}

} // namespace Tavrin::ProcessEntry

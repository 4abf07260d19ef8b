/*
 * Ends the process either by a quit posted to the event loop, which runs once control returns
 * there, or at once.
 */
#include "Tavrin/Verification/VerificationEnding.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Tavrin {

void VerificationEnding::terminate() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void VerificationEnding::terminateFailed() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void VerificationEnding::succeed(const std::string &line) {
    std::cout << line << '\n' << std::flush;
    terminate();
}

void VerificationEnding::fail(const std::string &line) {
    std::cerr << line << '\n' << std::flush;
    // _Exit flushes no streams and runs no destructors, so buffered output must go out first.
    std::fflush(stdout);
    std::_Exit(1);
}

} // namespace Tavrin

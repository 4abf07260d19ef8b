#pragma once

#include <QCoreApplication>

// The one core application a benchmark's event loops and tools need, made on first use.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

#pragma once

#include <QApplication>

// The one widgets application a benchmark that shows widgets needs, drawing off screen, made on
// first use.
inline void ensureWidgets() {
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

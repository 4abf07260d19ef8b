// The switcher-conflict fixture: an application under one of the standalone switcher's bundle
// identifiers, with one small window. It never brings itself forward (it is opened without
// activation) and has nothing to clean up, so a forced termination ends it at once.
#include "SimDesktop/AppKitQt/FixtureApplication.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <iostream>

int main(int argc, char **argv) {
    using SimDesktopAppKitQt::FixtureApplication;
    FixtureApplication::prepare();
    QApplication application(argc, argv);
    try {
        FixtureApplication kit(QApplication::arguments());
        QWidget window;
        window.setWindowTitle("Fenrask");
        (new QVBoxLayout(&window))->addWidget(new QLabel("Standalone switcher stand-in", &window));
        window.setGeometry(200, 200, 360, 120);
        kit.watch(&window);
        window.show();
        return kit.exec();
    } catch (const std::exception &e) {
        std::cerr << "conflict fixture: " << e.what() << std::endl;
        return 1;
    }
}

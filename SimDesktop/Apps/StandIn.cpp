// A stand-in application: finds its bundle from its own executable (X.app/Contents/MacOS/<exe>),
// registers under the bundle's identifier, shows its windows and quits when asked.
#include "StandInApp.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Protocol/OwnExecutable.h"

#include <QGuiApplication>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::filesystem::path executable(const char *argv0) {
    const std::filesystem::path self = SimDesktop::ownExecutable();
    // A hard-linked copy reports its own path; a symlinked one its target, so argv[0] is the fallback.
    if (SimDesktop::Bundle::enclosingBundle(self))
        return self;
    return argv0;
}

} // namespace

int main(int argc, char **argv) {
    int windows = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--windows")
            windows = std::atoi(argv[i + 1]);
    try {
        auto folder = SimDesktop::Bundle::enclosingBundle(executable(argv[0]));
        if (!folder) {
            std::cerr << "simdesk-standin: not inside an application bundle\n";
            return 1;
        }
        SimDesktop::Bundle bundle = SimDesktop::Bundle::open(*folder, false);
        SimDesktop::Client::Options options;
        options.bundleId = bundle.identifier;
        options.autoStart = false;
        SimDesktop::Client client(options);
        // Messages of the desktop wait for the event loop; the application is there before Qt is.
        SimDesktopApps::StandInApp standIn(client, std::move(bundle), windows);
        standIn.start();
        // Qt only paints the windows' pictures here; the desktop shows them.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        standIn.paint();
        return app.exec();
    } catch (const std::exception &e) {
        std::cerr << "simdesk-standin: " << e.what() << "\n";
        return 1;
    }
}

// The foreign-tap fixture: another process's keyboard tap at the head of the HID tap list, an
// active filter by default or listen-only with "--listen-only". It passes every event on and
// counts what it saw in "foreign-tap-state.json" when it has an output folder. An accessory
// application without windows.
#include "SimDesktop/AppKitQt/FixtureApplication.h"

#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"

#include <QApplication>

#include <iostream>

int main(int argc, char **argv) {
    using SimDesktopAppKitQt::FixtureApplication;
    FixtureApplication::prepare(Platform::ActivationPolicy::accessory);
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    const bool listenOnly = arguments.removeAll("--listen-only") > 0;
    try {
        FixtureApplication kit(arguments);
        std::int64_t seen = 0;
        auto tap = kit.desktop().events().createTap(
            SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
            listenOnly ? SystemValues::TapOptions::ListenOnly : SystemValues::TapOptions::Default,
            SystemValues::EventMask::KeyTransitions, [&](SystemValues::Event &event) {
                if (event.type == SystemValues::EventType::KeyDown ||
                    event.type == SystemValues::EventType::KeyUp ||
                    event.type == SystemValues::EventType::FlagsChanged) {
                    ++seen;
                    kit.stateChanged();
                }
                return Platform::TapVerdict::pass;
            });
        if (!tap) {
            std::cerr << "foreign-tap fixture: the tap could not be created (no Accessibility trust?)"
                      << std::endl;
            return 1;
        }
        tap->attach(Platform::RunLoop::main());
        kit.publishState("foreign-tap-state.json", [&] {
            return nlohmann::json{
                {"tapId", tap->identifier()}, {"listenOnly", listenOnly}, {"received", seen}};
        });
        kit.finishedLaunching();
        const int status = kit.exec();
        tap->invalidate();
        return status;
    } catch (const std::exception &e) {
        std::cerr << "foreign-tap fixture: " << e.what() << std::endl;
        return 1;
    }
}

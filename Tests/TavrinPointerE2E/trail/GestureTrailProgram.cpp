// The program's mouse-gesture store in a process of its own on the simulated desktop's Qt
// platform, as the program runs it, so that its trail is a real window of the session. The data
// folder is the argument (its "mouse-gestures.json" holds the rules); the store's state is written
// to "trail.json" there whenever its feedback changes.
#include "Base/Files.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "Tavrin/Pointer/MouseGestureStore.h"

#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <iostream>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "gesture trail program: the data folder is its argument" << std::endl;
        return 1;
    }
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = "com.orvane.tavrin.trail-tests";
    options.name = "Tavrin";
    options.activationPolicy = Platform::ActivationPolicy::accessory;
    Platform::Simulated::DesktopClient::configure(options);
    auto &desktop = Platform::Simulated::usePlatform();
    QGuiApplication application(argc, argv);
    const std::filesystem::path folder = argv[1];
    Tavrin::MouseGestureStore store(desktop, folder);
    auto report = [&] {
        const nlohmann::json state{{"listening", store.listening()},
                                   {"feedback", store.feedback()},
                                   {"trail", store.overlay().isVisible()}};
        Base::Files::writeAtomically(folder / "trail.json", state.dump());
    };
    QObject::connect(&store, &Tavrin::MouseGestureStore::feedbackChanged, report);
    store.refresh(true);
    report();
    return application.exec();
}

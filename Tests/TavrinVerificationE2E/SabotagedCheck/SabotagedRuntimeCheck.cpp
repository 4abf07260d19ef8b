// The input run-time check as the program runs it, except that its arrow layer sends Control-H on
// as Right Arrow: the world the check must catch. Started inside a session like the program.
#include "LunketCore/DirectionLayer.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Verification/Input/InputRuntimeVerification.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = "com.orvane.tavrin.sabotaged-check";
    options.activationPolicy = Platform::ActivationPolicy::accessory;
    Platform::Simulated::DesktopClient desktop(options);
    auto check = Tavrin::InputRuntimeVerification::standardOptions();
    for (auto &rule : check.arrowRules)
        if (rule.source.keyCode() == SystemValues::KeyCode::H)
            rule.target =
                LunketCore::Shortcut(SystemValues::KeyCode::RightArrow, rule.target.modifiers(), "→");
    Tavrin::InputRuntimeVerification::run(desktop, std::move(check));
    return application.exec();
}

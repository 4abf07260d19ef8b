// What the program's delegate does at launch when a verification option is given, and nothing
// else: the first mode of the table named among the arguments, its activation policy, its start;
// no main window and no input model. The mode ends the process.
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Verification/Verification.h"

#include <QCoreApplication>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const Tavrin::Verification::Mode *mode = Tavrin::Verification::select(arguments);
    if (!mode) {
        std::cerr << "verification entry: no verification option among the arguments" << std::endl;
        return 2;
    }
    try {
        auto &desktop = Platform::Simulated::DesktopClient::shared();
        if (mode->activationPolicy)
            desktop.workspace().setActivationPolicy(*mode->activationPolicy);
        mode->start(desktop);
    } catch (const std::exception &error) {
        std::cerr << "verification entry: " << error.what() << std::endl;
        return 1;
    }
    return QCoreApplication::exec();
}

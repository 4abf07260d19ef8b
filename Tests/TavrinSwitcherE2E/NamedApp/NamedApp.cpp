// An application of the session under the name it is given, and nothing more: it registers as a
// regular application, says "ready", and stays until its standard input closes. The switcher's
// tests run dozens of them, named in many scripts, where a fixture application each would cost a
// Qt program. A line "regular" or "accessory" sets its activation policy (so a test takes a set of
// them in and out of the switcher) and is answered "ok".
//   tavrin-named-app <bundle identifier> <name>

#include "SimDesktop/Client/Client.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: tavrin-named-app <bundle identifier> <name>\n";
        return 2;
    }
    try {
        SimDesktop::Client::Options options;
        options.bundleId = argv[1];
        options.autoStart = false;
        SimDesktop::Client client(options);
        client.registerApp(argv[1], argv[2], SimDesktop::ActivationPolicy::Regular);
        client.finishedLaunching();
        std::cout << "ready" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "regular" || line == "accessory")
                client.setActivationPolicy(line == "regular" ? SimDesktop::ActivationPolicy::Regular
                                                             : SimDesktop::ActivationPolicy::Accessory);
            std::cout << (line == "regular" || line == "accessory" ? "ok" : "unknown") << std::endl;
        }
    } catch (const std::exception &error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}

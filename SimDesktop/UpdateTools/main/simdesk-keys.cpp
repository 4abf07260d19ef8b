// Makes the test-time signing keys and uses them on fixtures:
//   simdesk-keys authority <folder>
//   simdesk-keys developer <folder> <team> [--without-marker]
//   simdesk-keys install <folder> <session root>
//   simdesk-keys notarize <folder> <bundle>
#include "SimDesktop/UpdateTools/Crypto.h"
#include "SimDesktop/UpdateTools/TestKeys.h"

#include <iostream>
#include <string>
#include <vector>

// Each command is matched together with its exact argument count, so a missing or surplus argument
// ends in the usage text. Usage errors and failed commands both return 1.
int main(int argc, char **argv) {
    using namespace SimDesktop::UpdateTools;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto usage = [] {
        std::cerr << "usage: simdesk-keys authority <folder>\n"
                     "       simdesk-keys developer <folder> <team> [--without-marker]\n"
                     "       simdesk-keys install <folder> <session root>\n"
                     "       simdesk-keys notarize <folder> <bundle>\n";
        return 1;
    };
    try {
        if (args.size() == 2 && args[0] == "authority") {
            TestKeys::createAuthority(args[1]);
        } else if ((args.size() == 3 || (args.size() == 4 && args[3] == "--without-marker")) &&
                   args[0] == "developer") {
            // The braces fill `DeveloperOptions` in field order: team, name, marker. Three
            // arguments mean the marker is wanted; a fourth can only be `--without-marker` here,
            // so the comparison then gives false. The identity's path goes to standard output,
            // where a script can pick it up, while errors go to standard error.
            std::cout << TestKeys::createDeveloper(args[1], {args[2], "Developer", args.size() == 3}).string()
                      << "\n";
        } else if (args.size() == 3 && args[0] == "install") {
            TestKeys::installAnchors(args[1], args[2]);
        } else if (args.size() == 3 && args[0] == "notarize") {
            TestKeys::notarize(args[1], args[2]);
        } else {
            return usage();
        }
    } catch (const std::exception &error) {
        std::cerr << "simdesk-keys: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

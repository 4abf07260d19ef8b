// One start's copy of the older configuration folders, in a process of its own so that a test can
// kill it part-way: `configuration-migration <Application Support folder>`.
#include "Tavrin/Storage/ConfigurationMigration.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: configuration-migration <folder>\n";
        return 2;
    }
    try {
        Tavrin::ConfigurationMigration::prepare(argv[1]);
    } catch (const std::exception &error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

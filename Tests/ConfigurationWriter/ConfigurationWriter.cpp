// configuration-writer ROOT FILE: saves documents of changing content and size to FILE through
// the session's file coordination (ROOT), as fast as it can, until it is killed. Writes one byte
// to standard output once its first save is done.

#include "Platform/SimDesktop/ClientFileCoordination.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: configuration-writer ROOT FILE\n");
        return 2;
    }
    Platform::Simulated::ClientFileCoordination coordination(argv[1]);
    Quenlar::ConfigurationRepository repository(coordination, argv[2]);
    try {
        if (std::filesystem::exists(argv[2]))
            repository.read();
        Quenlar::ConfigurationDocument document;
        for (unsigned long long count = 0;; ++count) {
            // Changing sizes, so that a kill lands in every part of a write.
            document._guide["writer"] = std::string(count % 97 * 211, 'x') + std::to_string(count);
            repository.write(document);
            if (count == 0 && ::write(STDOUT_FILENO, "w", 1) != 1)
                return 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "configuration-writer: %s\n", error.what());
        return 1;
    }
}

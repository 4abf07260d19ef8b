// The program's entry point: the simulated desktop is the backend. The update helper and the
// archive verification plug into the early modes, the verification modes and the updater into
// the delegate's seams.
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "Tavrin/Shell/UI/ProcessEntry.h"

int main(int argc, char **argv) {
    return Tavrin::ProcessEntry::run(
        argc, argv, []() -> Platform::Desktop & { return Platform::Simulated::usePlatform(); });
}

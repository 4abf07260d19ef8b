/*
 * Runs `Spctl::run` through `runTool`, with or without a session.
 */
#include "SimDesktop/UpdateTools/Spctl.h"

int main(int argc, char **argv) {
    using namespace SimDesktop::UpdateTools;
    return runTool("spctl", argc, argv, false, Spctl::run);
}

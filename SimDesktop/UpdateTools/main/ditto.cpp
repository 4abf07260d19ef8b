/*
 * Runs `Ditto::run` through `runTool`, with or without a session.
 */
#include "SimDesktop/UpdateTools/Ditto.h"

int main(int argc, char **argv) {
    using namespace SimDesktop::UpdateTools;
    return runTool("ditto", argc, argv, false, Ditto::run);
}

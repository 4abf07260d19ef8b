/*
 * Runs `CodeSign::run` through `runTool`, with or without a session.
 */
#include "SimDesktop/UpdateTools/CodeSign.h"

int main(int argc, char **argv) {
    using namespace SimDesktop::UpdateTools;
    return runTool("codesign", argc, argv, false, CodeSign::run);
}

#include "SimDesktop/UpdateTools/Ditto.h"

int main(int argc, char **argv) {
    using namespace SimDesktop::UpdateTools;
    ToolRun run("ditto", toolArguments(argc, argv));
    return run.finish(Ditto::run(run));
}

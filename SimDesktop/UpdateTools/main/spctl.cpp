#include "SimDesktop/UpdateTools/Spctl.h"

int main(int argc, char **argv) {
    using namespace SimDesktop::UpdateTools;
    ToolRun run("spctl", toolArguments(argc, argv));
    return run.finish(Spctl::run(run));
}

#include "SimDesktop/UpdateTools/CodeSign.h"

int main(int argc, char **argv) {
    using namespace SimDesktop::UpdateTools;
    ToolRun run("codesign", toolArguments(argc, argv));
    return run.finish(CodeSign::run(run));
}

#pragma once

#include "SimDesktop/UpdateTools/ToolRun.h"

namespace SimDesktop::UpdateTools {

// The `codesign` tool.
//   codesign --verify [--deep] [--strict] [-R =<requirement>] [-v…] <bundle>…
//   codesign --sign <identity.pem> [--identifier <id>] [--force] [--deep] <bundle>…
// 0 when every bundle passes, else 1 with the reasons on standard error.
namespace CodeSign {

int run(ToolRun &run);

} // namespace CodeSign

} // namespace SimDesktop::UpdateTools

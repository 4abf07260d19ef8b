#pragma once

#include "SimDesktop/UpdateTools/ToolRun.h"

namespace SimDesktop::UpdateTools {

// The `spctl` tool: `spctl --assess [--type execute] [-v] <bundle>…`. A bundle is accepted when
// its signature verifies (deep and strict) with a Developer ID leaf and a stapled ticket from
// the session's notary speaks for that signature. 0 accepted, 3 rejected, 2 for a usage error,
// 1 when the session's trust cannot be read.
namespace Spctl {

int run(ToolRun &run);

} // namespace Spctl

} // namespace SimDesktop::UpdateTools

/*
 * Throws `Base::Error` whenever the shared desktop is asked for.
 */
#include "Platform/DesktopClient.h"

#include "Base/Error.h"

namespace Platform {

Desktop &DesktopClient::shared() {
    throw Base::Error("Platform", 1, "desktop unavailable");
}

} // namespace Platform

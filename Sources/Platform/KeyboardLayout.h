#pragma once

#include "SystemValues/KeyboardLayout.h"

namespace Platform {

// The current ASCII-capable keyboard layout (the system's key-translation contract).
using KeyboardLayout = SystemValues::KeyboardLayout;

} // namespace Platform

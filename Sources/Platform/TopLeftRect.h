#pragma once

#include "SystemValues/TopLeftRect.h"

namespace Platform {

using TopLeftRect = SystemValues::TopLeftRect;

} // namespace Platform

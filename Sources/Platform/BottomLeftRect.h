#pragma once

#include "SystemValues/BottomLeftRect.h"

namespace Platform {

using BottomLeftRect = SystemValues::BottomLeftRect;

} // namespace Platform

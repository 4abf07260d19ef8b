#pragma once

#include "Platform/Event.h"
#include "Platform/KeyboardLayout.h"

#include "SystemValues/AppEvent.h"

namespace Platform {

// The application-level view of an event, the one form handed to recorders, checks and media keys.
using AppEvent = SystemValues::AppEvent;

} // namespace Platform

#pragma once

#include "SystemValues/PropertyList.h"

namespace Platform {

// A property-list value: what preference domains store. Booleans stay distinct from numbers and
// strings, and integers from doubles.
using PropertyValue = SystemValues::PlistValue;

} // namespace Platform

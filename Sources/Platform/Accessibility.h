/*
 * Abstract source of shared accessibility elements, for one process by pid or system-wide.
 */
#pragma once

#include "Platform/AXElement.h"

namespace Platform {

class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual AXElementRef applicationElement(pid_t pid) = 0;
    virtual AXElementRef systemWideElement() = 0;
};

} // namespace Platform

#pragma once

#include "Base/Error.h"

#include <functional>
#include <string>

namespace QuenlarTests {

// The description of what `operation` throws, or "" when it succeeds.
inline std::string failureOf(const std::function<void()> &operation) {
    try {
        operation();
    } catch (const Base::Error &error) {
        return error.description();
    }
    return "";
}

} // namespace QuenlarTests

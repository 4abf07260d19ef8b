#pragma once

#include "Base/Error.h"

#include <string>

namespace LunketCore {

// The validation error of every configuration section: one case, carrying a ready-to-show message.
class ConfigurationError : public Base::Error {
public:
    static ConfigurationError invalid(std::string message);

private:
    explicit ConfigurationError(std::string message);
};

} // namespace LunketCore

/*
 * Gives every configuration validation failure the same domain and code 1, so only the message
 * tells one from another.
 */
#include "LunketCore/ConfigurationError.h"

#include <utility>

namespace LunketCore {

ConfigurationError::ConfigurationError(std::string message)
    : Base::Error("Tavrin.Configuration", 1, std::move(message)) {}

ConfigurationError ConfigurationError::invalid(std::string message) {
    return ConfigurationError(std::move(message));
}

} // namespace LunketCore

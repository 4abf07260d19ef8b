/*
 * Builds the base error, moving the strings passed by value into place.
 */
#include "Base/Error.h"

#include <utility>

namespace Base {

Error::Error(std::string domain, std::int64_t code, std::string description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

} // namespace Base

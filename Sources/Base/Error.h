#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace Base {

// The base of every error the program throws. `description` is the one ready-to-show message.
class Error : public std::exception {
public:
    Error(std::string domain, std::int64_t code, std::string description);

    const std::string &domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }
    const std::string &description() const noexcept { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    std::string domain_;
    std::int64_t code_;
    std::string description_;
};

// An error of a system-like domain ("NSCocoaErrorDomain" 3840, "Tavrin.Caps" 1 …), kept apart so
// callers can tell it from the program's own validation errors.
class DomainError : public Error {
public:
    using Error::Error;
};

// A cancelled operation. Deliberately not an `Error`: it is never shown to the user and never
// caught by a handler that reports failures.
class Cancellation : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

} // namespace Base

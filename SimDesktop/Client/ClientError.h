#pragma once

#include <stdexcept>
#include <string>

namespace SimDesktop {

// A failed call: the server is unreachable or gone, the deadline passed, or the server refused.
class ClientError : public std::runtime_error {
public:
    enum class Kind { Unreachable, Disconnected, Timeout, Refused, Protocol };
    ClientError(Kind kind, const std::string &message, int code = 0)
        : std::runtime_error(message), kind_(kind), code_(code) {}
    Kind kind() const { return kind_; }
    int code() const { return code_; } // the server's error code for Refused
private:
    Kind kind_;
    int code_;
};

} // namespace SimDesktop

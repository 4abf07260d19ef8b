#pragma once

#include "Base/Error.h"

#include <string>

namespace Tavrin {

// The error of every action executor: one ready-to-show Chinese sentence. Callers name it
// `ActionRunner::Failure`; it has a header of its own so the executors can throw it without
// depending on the runner.
class ActionFailure : public Base::Error {
public:
    static constexpr const char *errorDomain = "Tavrin.Action";

    explicit ActionFailure(std::string message) : Base::Error(errorDomain, 0, std::move(message)) {}

    const std::string &message() const noexcept { return description(); }
};

} // namespace Tavrin

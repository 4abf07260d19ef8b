#pragma once

#include "SimDesktop/Protocol/Frame.h"

#include <nlohmann/json.hpp>

#include <cstddef>

// Accessibility answers kept inside one frame. An answer is one frame whatever it carries, and a
// frame over the limit ends the connection that sends it, so a value too large to travel is
// refused on its own with −25204 (the messaging failed) and the rest of the answer goes.
namespace SimDesktop::AXAnswerSize {

// What the values of one answer may take on the wire: the frame less room for what surrounds them
// (the header, the request's number, the error, the envelope a forwarded answer is put in again).
inline constexpr std::size_t Room = MaxFrameSize - 16 * 1024;

// `answer` as {error, value?} or {error, values: [{error, value?}…]} with the values that fit
// `room`: a single value that does not fit makes the answer −25204; of several, each value that no
// longer fits after the ones before it is answered −25204 by itself. Anything else passes as it is.
nlohmann::json bounded(nlohmann::json answer, std::size_t room = Room);

} // namespace SimDesktop::AXAnswerSize

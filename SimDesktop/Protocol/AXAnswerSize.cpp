#include "SimDesktop/Protocol/AXAnswerSize.h"

#include "SimDesktop/Protocol/WindowMessages.h"

namespace SimDesktop::AXAnswerSize {

namespace AX = WindowWire::AXResult;

nlohmann::json bounded(nlohmann::json answer, std::size_t room) {
    if (!answer.is_object())
        return answer;
    if (auto value = answer.find("value"); value != answer.end() && encodedValueSize(*value) > room)
        return {{"error", AX::CannotComplete}};
    auto values = answer.find("values");
    if (values == answer.end() || !values->is_array())
        return answer;
    // In the order asked, so a large value late in the list never costs the small ones before it,
    // and one that does not fit leaves its room to the smaller ones after it.
    std::size_t left = room;
    for (nlohmann::json &one : *values) {
        const std::size_t size = encodedValueSize(one);
        if (size <= left) {
            left -= size;
            continue;
        }
        one = {{"error", AX::CannotComplete}};
        left -= std::min(left, encodedValueSize(one));
    }
    return answer;
}

} // namespace SimDesktop::AXAnswerSize

/*
 * Splits a text too large for one Accessibility answer: answer() returns its first part and stores
 * the whole under a new number, and part() cuts each further piece at the offset the caller gives.
 * Answers that are not a single text go through AXAnswerSize::bounded().
 */
#include "SimDesktop/Protocol/AXTextParts.h"

#include "SimDesktop/Protocol/WindowMessages.h"

namespace SimDesktop {

namespace AX = WindowWire::AXResult;

nlohmann::json AXTextParts::answer(const std::string &call, nlohmann::json answer, std::size_t room) {
    const bool text = call == "copy" && answer.is_object() &&
                      answer.value("error", AX::Failure) == AX::Success && answer.contains("value") &&
                      answer["value"].is_object() && answer["value"].size() == 1 &&
                      answer["value"].contains("string") && answer["value"]["string"].is_string();
    if (!text || encodedValueSize(answer) <= room)
        return AXAnswerSize::bounded(std::move(answer), room);
    std::string whole = std::move(answer["value"]["string"].get_ref<std::string &>());
    if (whole.size() > MaxBytes)
        return {{"error", AX::CannotComplete}};
    const std::uint64_t held = next_++;
    const std::size_t end = pasteboardPartEnd(whole, 0);
    nlohmann::json first = {
        {"error", AX::Success}, {"held", held}, {"size", whole.size()}, {"part", whole.substr(0, end)}};
    held_[held] = std::move(whole);
    // Numbers grow, so the map's first entry is the oldest: with 1 to 4 held, storing 5 drops 1.
    if (held_.size() > Kept)
        held_.erase(held_.begin());
    return first;
}

nlohmann::json AXTextParts::part(const nlohmann::json &request) {
    // Numbers start at 1, so a request that names none looks up 0 and is refused.
    const auto it = held_.find(request.value("held", std::uint64_t{0}));
    const std::uint64_t offset = request.value("offset", std::uint64_t{0});
    if (it == held_.end() || offset >= it->second.size())
        return {{"error", AX::CannotComplete}};
    const std::size_t end = pasteboardPartEnd(it->second, offset);
    nlohmann::json answer = {{"error", AX::Success}, {"part", it->second.substr(offset, end - offset)}};
    if (end == it->second.size())
        held_.erase(it);
    return answer;
}

} // namespace SimDesktop

/*
 * Turns each call about the event stream into a message on the shared connection. Posting encodes
 * the event into a raw frame and returns without a reply. The other calls block in `request` until
 * the desktop answers or the deadline passes, so they must not be made from a handler on the
 * reader thread.
 */
#include "SimDesktop/Client/EventsClient.h"

namespace SimDesktop {

void EventsClient::post(PostTarget target, const Event &event, std::int32_t pid) {
    PostedEvent m{target, pid, event};
    // No reply is matched to this frame, so the caller learns nothing about where the event went.
    connection_.sendRaw(Op::PostEvent, 0, m.encode());
}

std::vector<TapRecord> EventsClient::tapList() {
    std::vector<TapRecord> out;
    for (const auto &t : connection_.request(Op::TapList))
        out.push_back(TapRecord::fromJson(t));
    return out;
}

std::uint64_t EventsClient::sourceFlagsState(SourceState state) {
    return connection_.request(Op::SourceFlagsState, {{"state", static_cast<int>(state)}})
        .at("flags")
        .get<std::uint64_t>();
}

Point EventsClient::pointerLocation() {
    nlohmann::json r = connection_.request(Op::PointerLocation);
    return {r.at("x").get<double>(), r.at("y").get<double>()};
}

void EventsClient::setTapEnabled(std::uint32_t tapId, bool enabled) {
    connection_.request(Op::EnableTap, {{"tapId", tapId}, {"enabled", enabled}});
}

bool EventsClient::tapEnabled(std::uint32_t tapId, bool *valid) {
    nlohmann::json r = connection_.request(Op::TapState, {{"tapId", tapId}});
    // A reply without these fields reads as false, whereas `at` in the calls above throws.
    if (valid)
        *valid = r.value("valid", false);
    return r.value("enabled", false);
}

void EventsClient::invalidateTap(std::uint32_t tapId) {
    connection_.request(Op::InvalidateTap, {{"tapId", tapId}});
}

std::uint32_t EventsClient::addGlobalMonitor(std::uint64_t mask) {
    return connection_.request(Op::AddMonitor, {{"mask", mask}}).at("monitorId").get<std::uint32_t>();
}

void EventsClient::removeGlobalMonitor(std::uint32_t monitorId) {
    connection_.request(Op::RemoveMonitor, {{"monitorId", monitorId}});
}

} // namespace SimDesktop

/*
 * Answers the requests about event taps, global monitors, modifier flags and the pointer by
 * decoding the arguments, calling the Router and replying through Connections. The handlers hold
 * references to the objects passed in, so those must outlive the table. Expected failures are
 * answered with fail here, while thrown exceptions are turned into error replies by the server.
 */
#include "SimDesktop/Server/Requests/RouterRequests.h"

#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Trust.h"
#include "SimDesktop/Server/Requests/RequestMessages.h"

namespace SimDesktop::RouterRequests {

namespace {

// Makes the one tap a tap connection may have: tapId 0 means none yet, so a second request on the
// same connection is refused. Role, trust and the failure check come before decoding, so bad
// arguments are reported last.
void createTap(Router &router, Apps &apps, Trust &trust, Connections &connections, Connection &c,
               std::uint32_t id, const nlohmann::json &args) {
    if (c.role != Connection::Role::Tap || c.tapId != 0)
        throw std::domain_error("taps are created on their own tap connection");
    if (!trust.isTrusted(c.pid)) {
        connections.fail(c, id, ErrorCode::NotTrusted, "the process is not trusted for Accessibility");
        return;
    }
    if (router.consumeTapCreateFailure(c.pid, apps.bundleIdOf(c.pid))) {
        connections.fail(c, id, ErrorCode::Failed, "tap creation failed");
        return;
    }
    const auto r = Requests::CreateTap::decode(args);
    // Checked before the casts below, which would accept any number: point may be 0 to 2 and
    // placement 0 or 1, so 3 is refused for point and 2 for placement.
    if (r.point > 2 || r.placement > 1)
        throw std::invalid_argument("bad tap point or placement");
    // The id stays on the connection, where it blocks a second tap and tells the server which tap
    // to close when the connection ends.
    c.tapId = router.createTap(c, static_cast<TapPoint>(r.point), static_cast<TapPlacement>(r.placement),
                               r.options, r.mask);
    connections.reply(c, id, {{"tapId", c.tapId}});
    // Once the tap is in the list, every observer hears of it, the creator included.
    connections.postDarwin("com.apple.coregraphics.eventTapAdded");
}

// A tap another process owns is changed only by the control tool.
Router::TapEntry &ownTap(Router &router, const Connection &c, std::uint32_t tapId) {
    // An unknown id is reported before ownership is looked at, so the caller gets NotFound rather
    // than NotPermitted. The owner is matched by pid, so a process may change its tap from another
    // of its connections.
    auto *tap = router.tap(tapId);
    if (!tap)
        throw std::out_of_range("no such tap");
    if (tap->pid != c.pid && c.role != Connection::Role::Control)
        throw std::domain_error("the tap belongs to another process");
    return *tap;
}

} // namespace

std::vector<Request> requests(Router &router, Apps &apps, Trust &trust, Connections &connections) {
    return {
        {Op::CreateTap, "CreateTap", "{point, placement, options, mask}", false,
         [&router, &apps, &trust, &connections](Connection &c, std::uint32_t id, const nlohmann::json &args) {
             createTap(router, apps, trust, connections, c, id, args);
         }},
        {Op::EnableTap, "EnableTap", "{tapId, enabled}", false,
         [&router, &connections](Connection &c, std::uint32_t id, const nlohmann::json &args) {
             const auto r = Requests::EnableTap::decode(args);
             router.setEnabled(ownTap(router, c, r.tapId).id, r.enabled);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::InvalidateTap, "InvalidateTap", "{tapId}", false,
         [&router, &connections](Connection &c, std::uint32_t id, const nlohmann::json &args) {
             router.invalidate(ownTap(router, c, Requests::TapId::decode(args).tapId).id, true);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::TapState, "TapState", "{tapId}", true,
         [&connections, &router](Connection &c, std::uint32_t id, const nlohmann::json &args) {
             // No ownership check here, as nothing is changed. A missing tap is an answer and not
             // an error: both valid and enabled come back false.
             auto *tap = router.tap(Requests::TapId::decode(args).tapId);
             connections.reply(c, id, {{"valid", tap != nullptr}, {"enabled", tap && tap->enabled}});
         }},
        {Op::TapList, "TapList", "{}", true,
         [&connections, &router](Connection &c, std::uint32_t id, const nlohmann::json &) {
             if (router.consumeTapListFailure())
                 connections.fail(c, id, ErrorCode::Failed, "the tap list is unavailable");
             else
                 connections.reply(c, id, router.list());
         }},
        {Op::SourceFlagsState, "SourceFlagsState", "{state: -1|0|1}", true,
         [&connections, &router](Connection &c, std::uint32_t id, const nlohmann::json &args) {
             const int state = Requests::SourceFlagsState::decode(args).state;
             // State 1 gives hidFlags and 0 gives combinedFlags; -1 falls through to 0, no flags
             // set.
             const std::uint64_t flags = state == 1   ? router.hidFlags()
                                         : state == 0 ? router.combinedFlags()
                                                      : 0;
             connections.reply(c, id, {{"flags", flags}});
         }},
        {Op::PointerLocation, "PointerLocation", "{}", true,
         [&connections, &router](Connection &c, std::uint32_t id, const nlohmann::json &) {
             connections.reply(c, id, {{"x", router.pointer().x}, {"y", router.pointer().y}});
         }},
        {Op::AddMonitor, "AddMonitor", "{mask}", false,
         [&connections, &router](Connection &c, std::uint32_t id, const nlohmann::json &args) {
             connections.reply(
                 c, id, {{"monitorId", router.addMonitor(c, Requests::AddMonitor::decode(args).mask)}});
         }},
        {Op::RemoveMonitor, "RemoveMonitor", "{monitorId}", false,
         [&connections, &router](Connection &c, std::uint32_t id, const nlohmann::json &args) {
             // The caller's pid goes with the id, since ids arrive from the client and may name
             // another process's monitor.
             router.removeMonitor(Requests::MonitorId::decode(args).monitorId, c.pid);
             connections.reply(c, id, Requests::Empty);
         }},
    };
}

} // namespace SimDesktop::RouterRequests

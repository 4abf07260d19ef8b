/*
 * Turns each forwarded Accessibility request into a call on an element and sends the result back
 * under the request's id. A request is queued to the GUI thread, resolved to an element by its
 * node or window number, performed, and its reply passed through the text parts before it is sent.
 * Controls found in replies get node numbers, which later requests use to reach them again. Two
 * tables carry this: one from node to element, one from control to its current node.
 */
#include "Platform/SimDesktop/Qt/RemoteAccessibility.h"

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

#include "Platform/SimDesktop/AXWireValue.h"
#include "Platform/SimDesktop/ClientAccessibility.h"
#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/AXTextParts.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SystemValues/Event.h"

#include <QCoreApplication>

namespace Platform::Simulated {

namespace Wire = SimDesktop::WindowWire;
using Platform::AXElementRef;
using Platform::AXError;

namespace {

// Nodes of gone controls are swept after this many new ones, so the table stays the size of
// what lives.
constexpr std::uint64_t SweepEvery = 256;

} // namespace

void RemoteAccessibility::serve(DesktopClient &desktop) {
    static std::shared_ptr<RemoteAccessibility> served;
    if (served)
        return;
    // Held for the rest of the process, while the handler below takes only a weak pointer, so a
    // queued request does not keep the object alive.
    served = std::make_shared<RemoteAccessibility>(desktop);
    std::weak_ptr<RemoteAccessibility> weak = served;
    desktop.client().setAXRequestHandler([weak](const nlohmann::json &request) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // Queued even when called on the GUI thread, so the answer runs from the event loop; the
        // request is copied because it outlives this call.
        QMetaObject::invokeMethod(
            app,
            [weak, request] {
                if (auto self = weak.lock())
                    self->answer(request);
            },
            Qt::QueuedConnection);
    });
    // Sent after the handler is set, so a request that follows the declaration at once finds it.
    desktop.client().request(SimDesktop::Op::AppAXState, {{Wire::ServesTree, true}});
}

void RemoteAccessibility::answer(const nlohmann::json &request) {
    try {
        // A request reached exactly at its deadline is still carried out. One without a deadline
        // throws here and goes unanswered.
        if (SystemValues::Event::now() > request.at("deadline").get<std::uint64_t>())
            return;
        const std::string call = request.at("call").get<std::string>();
        nlohmann::json reply;
        if (call == "part") {
            reply = parts_.part(request);
        } else {
            // Both numbers default to 0, which names the application element.
            const AXElementRef element =
                elementOf(request.value("window", 0u), request.value("node", std::uint64_t{0}));
            // An answer is one frame: a long text goes in parts, anything else that does not fit
            // is refused, since a frame over the limit would not reach the caller.
            reply = parts_.answer(call, element ? perform(element, request)
                                                : nlohmann::json{{"error", Wire::AXResult::InvalidElement}});
        }
        reply["requestId"] = request.at("requestId");
        desktop_.client().sendOneWay(SimDesktop::Op::AXAnswer, reply);
    } catch (const std::exception &) {
        // A malformed request is the desktop's fault, and a lost desktop ends the process anyway;
        // the caller gets its time-out.
    }
}

nlohmann::json RemoteAccessibility::perform(const AXElementRef &element, const nlohmann::json &request) {
    auto ref = [this](const AXElementRef &e) { return reference(e); };
    const std::string call = request.at("call").get<std::string>();
    if (call == "copyMany") {
        const auto names = request.at("names").get<std::vector<std::string>>();
        std::vector<Platform::AXElement::AttributeResult> results;
        const AXError error = element->copyAttributes(names, results);
        nlohmann::json values = nlohmann::json::array();
        // A failed attribute still gets its entry, with an error and no value, so the array
        // matches the results in length and order.
        for (const auto &r : results) {
            nlohmann::json one = {{"error", static_cast<int>(r.error)}};
            if (auto wire = AXWireValue::encode(r.value, ref); wire && r.error == AXError::success)
                one["value"] = *wire;
            values.push_back(one);
        }
        return {{"error", static_cast<int>(error)}, {"values", values}};
    }
    const std::string name = request.at("name").get<std::string>();
    // Stands as the answer when the call is none of those below.
    AXError error = AXError::illegalArgument;
    Platform::AXValue value;
    // An element reference inside a value to be set resolves to a null element, as the decoder's
    // callback shows.
    if (call == "copy")
        error = element->copyAttribute(name, value);
    else if (call == "set")
        error = element->setAttribute(
            name, AXWireValue::decode(request.value("value", nlohmann::json()),
                                      [](pid_t, std::uint32_t, std::uint64_t) { return AXElementRef(); }));
    else if (call == "action")
        error = element->performAction(name);
    nlohmann::json reply = {{"error", static_cast<int>(error)}};
    if (auto wire = AXWireValue::encode(value, ref); wire && error == AXError::success)
        reply["value"] = *wire;
    return reply;
}

AXElementRef RemoteAccessibility::elementOf(std::uint32_t window, std::uint64_t node) {
    // Numbering starts at 1, so 0 can mean that no node was given. With a node, the window number
    // is not looked at.
    if (node) {
        // A control that is gone is no element, whatever the call (−25202).
        auto it = nodes_.find(node);
        return it == nodes_.end() || gone(it->second) ? nullptr : it->second.element;
    }
    const pid_t pid = desktop_.ownPid();
    AXElementRef application = desktop_.accessibility()->applicationElement(pid);
    if (!window)
        return application;
    SimDesktop::AccessibilityClient &accessibility = desktop_.client();
    return AccessibilityElement::window(
        pid,
        [&accessibility, pid](std::uint32_t number) -> AXElementRef {
            return std::make_shared<ClientAXElement>(accessibility, pid, number);
        },
        window);
}

// An element with a desktop identity travels as its process and window alone; one of our controls
// also needs a node. Anything else, or a control whose first pointer is empty, has no reference.
std::optional<nlohmann::json> RemoteAccessibility::reference(const AXElementRef &element) {
    if (auto identity = element->desktopIdentity())
        return Wire::elementRef(identity->pid, identity->window);
    const auto *ours = dynamic_cast<const AccessibilityElement *>(element.get());
    if (!ours)
        return std::nullopt;
    const Key key = ours->control();
    if (!std::get<0>(key))
        return std::nullopt;
    return Wire::elementRef(element->processIdentifier(), ours->containingWindow(), nodeOf(element, key));
}

// A control keeps its node while it lives; another object at the same address later is another
// control, which the known element's emptied pointers tell apart.
std::uint64_t RemoteAccessibility::nodeOf(const AXElementRef &element, const Key &key) {
    // The lookup by at() relies on each entry of `numbers_` naming a node still in `nodes_`, which
    // forgetGone keeps true by erasing both together.
    if (auto it = numbers_.find(key); it != numbers_.end() && !gone(nodes_.at(it->second)))
        return it->second;
    const std::uint64_t node = nextNode_++;
    // Overwrites the entry of a gone control with the same key; its old node stays in `nodes_`
    // until the sweep and reads as gone.
    numbers_[key] = node;
    nodes_[node] = {element, key};
    // Runs at nodes 256, 512 and so on. The node just added survives, since its element still
    // stands for its key.
    if (node % SweepEvery == 0)
        forgetGone();
    return node;
}

// The static cast holds because reference() lets only an AccessibilityElement through to nodeOf.
bool RemoteAccessibility::gone(const Known &known) {
    return static_cast<const AccessibilityElement *>(known.element.get())->control() != known.key;
}

void RemoteAccessibility::forgetGone() {
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (!gone(it->second)) {
            ++it;
            continue;
        }
        // The key may belong to a newer control by now: if node 5 is gone and node 9 took its key,
        // sweeping 5 must leave the entry for 9.
        if (auto number = numbers_.find(it->second.key);
            number != numbers_.end() && number->second == it->first)
            numbers_.erase(number);
        it = nodes_.erase(it);
    }
}

} // namespace Platform::Simulated

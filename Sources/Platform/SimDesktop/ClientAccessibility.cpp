/*
 * Lets a caller read, write and act on accessibility elements by sending requests through an
 * AccessibilityClient. An element is little more than an address of pid, window and node, plus a
 * time-out; its operations build a request, and call() adds the address, sends it and blocks until
 * the reply arrives. Values pass through AXWireValue in both directions, and references in a reply
 * become new elements on the same client. A reply that is lost or malformed is reported as
 * cannotComplete.
 */
#include "Platform/SimDesktop/ClientAccessibility.h"

#include "Platform/OwnProcessAccessibility.h"
#include "Platform/SimDesktop/AXWireValue.h"

#include "SimDesktop/Protocol/WindowMessages.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace Platform::Simulated {

namespace Wire = SimDesktop::WindowWire;
using namespace std::chrono_literals;

AXElementRef ClientAccessibility::applicationElement(pid_t pid) {
    // Our own process is answered by the installed OwnProcessAccessibility without a request from
    // here. If none is installed, its pid is treated like any other.
    if (pid == ownPid_)
        if (auto own = OwnProcessAccessibility::installed()) {
            // The callback captures the client and not this object, so the client must live as
            // long as the callback is kept.
            SimDesktop::AccessibilityClient &accessibility = accessibility_;
            return own->applicationElement([&accessibility, pid](std::uint32_t window) -> AXElementRef {
                return std::make_shared<ClientAXElement>(accessibility, pid, window);
            });
        }
    // Window 0 addresses the application as a whole.
    return std::make_shared<ClientAXElement>(accessibility_, pid, 0);
}

// The system-wide element belongs to no application; the desktop answers it as an unknown one.
AXElementRef ClientAccessibility::systemWideElement() {
    return std::make_shared<ClientAXElement>(accessibility_, -1, 0);
}

namespace {

SimDesktop::AccessibilityClient::AXCallRequest axRequest(const char *kind, const std::string &name,
                                                         std::optional<nlohmann::json> value = std::nullopt) {
    SimDesktop::AccessibilityClient::AXCallRequest r;
    r.call = kind;
    r.name = name;
    r.value = std::move(value);
    return r;
}

} // namespace

AXValue ClientAXElement::decode(const nlohmann::json &v) const {
    SimDesktop::AccessibilityClient &accessibility = accessibility_;
    return AXWireValue::decode(
        v, [&accessibility](pid_t pid, std::uint32_t window, std::uint64_t node) -> AXElementRef {
            return std::make_shared<ClientAXElement>(accessibility, pid, window, node);
        });
}

// Blocks the calling thread, so the reply has to be delivered on another thread or within axCall
// itself. `result` is written only when the reply carries a value, and may be null for calls that
// return nothing but an error code.
AXError ClientAXElement::call(SimDesktop::AccessibilityClient::AXCallRequest request,
                              nlohmann::json *result) {
    // Unset (0), the session's default applies, which only the desktop knows for certain; the
    // wait is then bounded by the longest default a session may have.
    const float seconds = timeout_.load();
    request.pid = pid_;
    request.window = window_;
    request.node = node_;
    // The same reading of the time-out goes to the server and into the wait below, so a concurrent
    // setMessagingTimeout cannot make the two disagree.
    request.timeoutSeconds = seconds;
    // The callback shares ownership of the promise, which therefore stays valid for as long as the
    // callback is held.
    auto promise = std::make_shared<std::promise<nlohmann::json>>();
    auto answer = promise->get_future();
    try {
        // The server answers by the time-out itself; the margin only covers a server that is gone.
        const double waited = seconds > 0 ? seconds : Wire::MaxMessagingTimeout;
        // Rounded up so that a fraction of a millisecond is not cut off. A time-out of 1.5 seconds
        // waits 1500 ms plus the margin, 3.5 seconds in all.
        auto deadline = std::chrono::milliseconds(static_cast<long>(std::ceil(waited * 1000))) + 2s;
        accessibility_.axCall(
            request,
            [promise](nlohmann::json reply, std::optional<SimDesktop::ClientError> error) {
                // A client error becomes a null reply, which fails the object test below and ends
                // as cannotComplete.
                promise->set_value(error ? nlohmann::json() : std::move(reply));
            },
            deadline);
    } catch (const SimDesktop::ClientError &) {
        return AXError::cannotComplete;
    }
    nlohmann::json reply = answer.get();
    if (!reply.is_object() || !reply.contains("error") || !reply["error"].is_number_integer())
        return AXError::cannotComplete;
    // The batch calls answer with a list under "values", the others with a single "value".
    const char *key = request.call == "copyMany" || request.call == "setMany" ? "values" : "value";
    if (result && reply.contains(key))
        *result = reply[key];
    return static_cast<AXError>(reply["error"].get<std::int32_t>());
}

AXError ClientAXElement::copyAttribute(const std::string &name, AXValue &value) {
    nlohmann::json result;
    AXError error = call(axRequest("copy", name), &result);
    // The caller's value is cleared on failure, so an old one cannot pass for the answer.
    value = error == AXError::success ? decode(result) : AXValue{};
    return error;
}

AXError ClientAXElement::copyAttributes(const std::vector<std::string> &names,
                                        std::vector<AttributeResult> &values) {
    // Sized before the call, so `values` matches `names` one to one even when the whole request
    // fails.
    values.assign(names.size(), {});
    nlohmann::json result;
    SimDesktop::AccessibilityClient::AXCallRequest many = axRequest("copyMany", {});
    many.names = names;
    const AXError error = call(std::move(many), &result);
    if (error != AXError::success)
        return error;
    // Results are matched to names by position alone, so a list of another length cannot be used.
    if (!result.is_array() || result.size() != names.size())
        return AXError::cannotComplete;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const nlohmann::json &one = result[i];
        // An entry without a readable code fails by itself; the other attributes keep their
        // results. Success of the whole call therefore says nothing about a single attribute.
        const auto code = one.is_object() && one.contains("error") && one["error"].is_number_integer()
                              ? one["error"].get<std::int32_t>()
                              : static_cast<std::int32_t>(AXError::cannotComplete);
        values[i].error = static_cast<AXError>(code);
        if (values[i].error == AXError::success)
            values[i].value = decode(one.value("value", nlohmann::json()));
    }
    return AXError::success;
}

AXError ClientAXElement::setAttribute(const std::string &name, const AXValue &value) {
    // No reference function is passed, so a single element cannot be written and gives
    // illegalArgument, as does an empty value.
    auto wire = AXWireValue::encode(value);
    if (!wire)
        return AXError::illegalArgument;
    return call(axRequest("set", name, *wire), nullptr);
}

// The desktop makes the writes in one turn, so the window's owner, and anyone watching the
// screen, sees where they leave it and nothing between. What the owner serves itself goes one by one.
AXError ClientAXElement::setAttributes(const std::vector<AttributeWrite> &writes,
                                       std::vector<AXError> &errors) {
    errors.clear();
    // One write that the owner serves is enough to send the whole list down the one-by-one path,
    // as is being a control (a node other than 0).
    if (node_ || std::any_of(writes.begin(), writes.end(), [](const AttributeWrite &write) {
            return Wire::forwardedOnDesktopElement(write.name);
        }))
        return AXElement::setAttributes(writes, errors);
    SimDesktop::AccessibilityClient::AXCallRequest many = axRequest("setMany", {});
    many.writes = nlohmann::json::array();
    for (const AttributeWrite &write : writes) {
        // All values are encoded before anything is sent, so one that has no wire form stops the
        // batch with no write made.
        auto wire = AXWireValue::encode(write.value);
        if (!wire)
            return AXError::illegalArgument;
        many.writes.push_back({{"name", write.name}, {"value", *wire}});
    }
    nlohmann::json result;
    const AXError error = call(std::move(many), &result);
    if (error != AXError::success)
        return error;
    // Fewer answers than writes are allowed here, since a batch may stop at a failed write; more
    // can belong to no write.
    if (!result.is_array() || result.size() > writes.size())
        return AXError::cannotComplete;
    for (const nlohmann::json &one : result)
        errors.push_back(one.is_number_integer() ? static_cast<AXError>(one.get<std::int32_t>())
                                                 : AXError::cannotComplete);
    // Fewer answers than writes stand only behind a failed one.
    if (errors.size() < writes.size() && (errors.empty() || errors.back() == AXError::success)) {
        // For three writes, the answers success, failure are accepted and `errors` keeps two
        // entries. Success, success leaves the third write unexplained, so the list is dropped and
        // the call fails.
        errors.clear();
        return AXError::cannotComplete;
    }
    return AXError::success;
}

AXError ClientAXElement::performAction(const std::string &action) {
    return call(axRequest("action", action), nullptr);
}

AXError ClientAXElement::setMessagingTimeout(float seconds) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with negative numbers. 0 is allowed and restores the session's default.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return AXError::illegalArgument;
    timeout_.store(seconds);
    return AXError::success;
}

// A control is the same control only through the same node; the window a control reports is
// where it was found, not part of what it is.
bool ClientAXElement::isEqual(const AXElement &other) const {
    // Without a node this is a window or an application, compared by desktop identity, so an
    // element of another class can be equal to it.
    if (!node_)
        return other.desktopIdentity() == desktopIdentity();
    // An element of another class gives null here and is unequal.
    const auto *o = dynamic_cast<const ClientAXElement *>(&other);
    return o && o->pid_ == pid_ && o->node_ == node_;
}

} // namespace Platform::Simulated

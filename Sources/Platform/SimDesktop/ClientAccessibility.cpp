#include "Platform/SimDesktop/ClientAccessibility.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/OwnProcessAccessibility.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <cmath>
#include <future>
#include <type_traits>

namespace Platform::Simulated {

namespace Wire = SimDesktop::WindowWire;
using namespace std::chrono_literals;

Accessibility *DesktopClient::accessibility() {
    std::lock_guard lock(areaMutex_);
    if (!accessibility_)
        accessibility_ = std::make_shared<ClientAccessibility>(*this);
    return accessibility_.get();
}

AXElementRef ClientAccessibility::applicationElement(pid_t pid) {
    if (pid == desktop_.ownPid())
        if (auto own = OwnProcessAccessibility::installed()) {
            DesktopClient &desktop = desktop_;
            return own->applicationElement([&desktop, pid](std::uint32_t window) -> AXElementRef {
                return std::make_shared<ClientAXElement>(desktop, pid, window);
            });
        }
    return std::make_shared<ClientAXElement>(desktop_, pid, 0);
}

// The system-wide element belongs to no application; the desktop answers it as an unknown one.
AXElementRef ClientAccessibility::systemWideElement() {
    return std::make_shared<ClientAXElement>(desktop_, -1, 0);
}

namespace {

// The wire form of a value to write; none for values that cannot be written.
std::optional<nlohmann::json> encode(const AXValue &value) {
    return std::visit(
        [](const auto &v) -> std::optional<nlohmann::json> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return Wire::boolValue(v);
            else if constexpr (std::is_same_v<T, double>)
                return Wire::numberValue(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return Wire::stringValue(v);
            else if constexpr (std::is_same_v<T, Point>)
                return Wire::pointValue(v.x, v.y);
            else if constexpr (std::is_same_v<T, Size>)
                return Wire::sizeValue(v.width, v.height);
            else
                return std::nullopt;
        },
        value);
}

} // namespace

AXValue ClientAXElement::decode(const nlohmann::json &v) const {
    try {
        if (!v.is_object() || v.size() != 1)
            return std::monostate{};
        if (v.contains("bool"))
            return v["bool"].get<bool>();
        if (v.contains("number"))
            return v["number"].get<double>();
        if (v.contains("string"))
            return v["string"].get<std::string>();
        if (v.contains("point"))
            return Point{v["point"].at(0).get<double>(), v["point"].at(1).get<double>()};
        if (v.contains("size"))
            return Size{v["size"].at(0).get<double>(), v["size"].at(1).get<double>()};
        auto element = [&](const nlohmann::json &e) -> AXElementRef {
            return std::make_shared<ClientAXElement>(desktop_, e.at("pid").get<pid_t>(),
                                                     e.at("window").get<std::uint32_t>());
        };
        if (v.contains("element"))
            return element(v["element"]);
        if (v.contains("elements")) {
            std::vector<AXElementRef> items;
            for (const auto &e : v["elements"])
                items.push_back(element(e));
            return items;
        }
    } catch (const nlohmann::json::exception &) {
    }
    return std::monostate{};
}

AXError ClientAXElement::call(const char *kind, const std::string &name, const nlohmann::json *value,
                              nlohmann::json *result) {
    // Unset (0), the session's default applies, which only the desktop knows for certain; the
    // wait is then bounded by the longest default a session may have.
    const float seconds = timeout_.load();
    SimDesktop::Client::AXCallRequest request{pid_, window_, kind, name, seconds, std::nullopt};
    if (value)
        request.value = *value;
    auto promise = std::make_shared<std::promise<nlohmann::json>>();
    auto answer = promise->get_future();
    try {
        // The server answers by the time-out itself; the margin only covers a server that is gone.
        const double waited = seconds > 0 ? seconds : Wire::MaxMessagingTimeout;
        auto deadline = std::chrono::milliseconds(static_cast<long>(std::ceil(waited * 1000))) + 2s;
        desktop_.client().axCall(
            request,
            [promise](nlohmann::json reply, std::optional<SimDesktop::ClientError> error) {
                promise->set_value(error ? nlohmann::json() : std::move(reply));
            },
            deadline);
    } catch (const SimDesktop::ClientError &) {
        return AXError::cannotComplete;
    }
    nlohmann::json reply = answer.get();
    if (!reply.is_object() || !reply.contains("error") || !reply["error"].is_number_integer())
        return AXError::cannotComplete;
    if (result && reply.contains("value"))
        *result = reply["value"];
    return static_cast<AXError>(reply["error"].get<std::int32_t>());
}

AXError ClientAXElement::copyAttribute(const std::string &name, AXValue &value) {
    nlohmann::json result;
    AXError error = call("copy", name, nullptr, &result);
    value = error == AXError::success ? decode(result) : AXValue{};
    return error;
}

AXError ClientAXElement::setAttribute(const std::string &name, const AXValue &value) {
    auto wire = encode(value);
    if (!wire)
        return AXError::illegalArgument;
    return call("set", name, &*wire, nullptr);
}

AXError ClientAXElement::performAction(const std::string &action) {
    return call("action", action, nullptr, nullptr);
}

AXError ClientAXElement::setMessagingTimeout(float seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return AXError::illegalArgument;
    timeout_.store(seconds);
    return AXError::success;
}

bool ClientAXElement::isEqual(const AXElement &other) const {
    return other.desktopIdentity() == desktopIdentity();
}

} // namespace Platform::Simulated

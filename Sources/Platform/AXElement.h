#pragma once

#include "Platform/Size.h"
#include "Platform/TextRange.h"
#include "SystemValues/Point.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace Platform {

enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notImplemented = -25208,
    apiDisabled = -25211,
    noValue = -25212,
};

class AXElement;
using AXElementRef = std::shared_ptr<AXElement>;
// Positions are CG form (top-left of the primary display, y down).
using AXValue = std::variant<std::monostate, bool, double, std::string, SystemValues::Point, Size, TextRange,
                             AXElementRef, std::vector<AXElementRef>>;

// An element of another process's (or our own) user interface, as the Accessibility interface
// exposes it: attributes by name ("AXFocusedWindow", "AXPosition", "AXSize", "AXMinimized" …)
// and actions ("AXRaise").
class AXElement {
public:
    virtual ~AXElement() = default;

    virtual pid_t processIdentifier() const = 0;
    virtual AXError copyAttribute(const std::string &name, AXValue &value) = 0;
    // Several attributes in one message, as the interface's multiple-values call: the result is
    // the call's own error (the element's, or a failed message), and each value comes with its
    // own error. The default asks one by one.
    struct AttributeResult {
        AXError error = AXError::success;
        AXValue value;
    };
    virtual AXError copyAttributes(const std::vector<std::string> &names,
                                   std::vector<AttributeResult> &values) {
        values.assign(names.size(), {});
        for (std::size_t i = 0; i < names.size(); ++i)
            values[i].error = copyAttribute(names[i], values[i].value);
        return AXError::success;
    }
    virtual AXError setAttribute(const std::string &name, const AXValue &value) = 0;
    // Several writes in one message, made in order; the first that fails ends it. `errors` gets
    // one entry per write made, so fewer entries than writes means the rest were not made. The
    // result is the message's own error. An element that can make them at once does, so nobody
    // sees the state between two of them; the default writes one by one.
    struct AttributeWrite {
        std::string name;
        AXValue value;
    };
    virtual AXError setAttributes(const std::vector<AttributeWrite> &writes, std::vector<AXError> &errors) {
        errors.clear();
        for (const AttributeWrite &write : writes) {
            errors.push_back(setAttribute(write.name, write.value));
            if (errors.back() != AXError::success)
                break;
        }
        return AXError::success;
    }
    virtual AXError performAction(const std::string &action) = 0;
    // Seconds; 0 restores the default.
    virtual AXError setMessagingTimeout(float seconds) = 0;
    // The identity the interface defines: the same window seen through two elements is equal.
    virtual bool isEqual(const AXElement &other) const = 0;
    // What the desktop knows the element as — (pid, window number; 0 for the application) — so
    // our own in-process elements and the desktop's compare equal for the same window. None for
    // elements inside a window.
    struct DesktopIdentity {
        pid_t pid = 0;
        std::uint32_t window = 0;
        bool operator==(const DesktopIdentity &) const = default;
    };
    virtual std::optional<DesktopIdentity> desktopIdentity() const { return std::nullopt; }
};

} // namespace Platform

/*
 * Turns alert options into JSON and back. Both directions share one table of style names, indexed
 * by the enum's value. Writing leaves empty accessory texts out and reading gives absent keys a
 * default, so those texts come back empty. Malformed input is reported as `std::invalid_argument`.
 */
#include "Platform/Alerts.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Platform {

namespace {

// The order must match `AlertStyle`: index 1 is "warning" here and `warning` there. A further
// style also needs the loop bound in `fromJson` raised.
constexpr const char *StyleNames[] = {"informational", "warning", "critical"};

} // namespace

nlohmann::json AlertOptions::toJson() const {
    nlohmann::json json{{"style", StyleNames[int(style)]},
                        {"message", message},
                        {"informativeText", informativeText},
                        {"buttons", buttons}};
    if (!accessoryText.empty())
        json["accessoryText"] = accessoryText;
    if (!accessoryRichText.empty())
        json["accessoryRichText"] = accessoryRichText;
    return json;
}

AlertOptions AlertOptions::fromJson(const nlohmann::json &json) {
    if (!json.is_object())
        throw std::invalid_argument("alert options must be an object");
    AlertOptions o;
    try {
        const std::string style = json.value("style", std::string("informational"));
        bool known = false;
        for (int i = 0; i < 3; ++i)
            if (style == StyleNames[i]) {
                o.style = AlertStyle(i);
                known = true;
            }
        if (!known)
            throw std::invalid_argument("unknown alert style \"" + style + "\"");
        o.message = json.value("message", std::string());
        o.informativeText = json.value("informativeText", std::string());
        o.accessoryRichText = json.value("accessoryRichText", std::string());
        o.buttons = json.value("buttons", std::vector<std::string>());
        o.accessoryText = json.value("accessoryText", std::string());
    } catch (const nlohmann::json::exception &e) {
        // A value of the wrong type, such as a number for "message", makes `json.value` throw the
        // library's own exception; callers get the same type as for an unknown style.
        throw std::invalid_argument(std::string("bad alert options: ") + e.what());
    }
    return o;
}

} // namespace Platform

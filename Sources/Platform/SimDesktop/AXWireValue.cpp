/*
 * Converts accessibility values to JSON and back. On the wire a value is an object with one key
 * that names its type, such as {"number": 2.5}; encode chooses the form from the type the variant
 * holds, decode from the key it finds. Elements are live handles, so the callers pass in functions
 * that turn them into references and references into elements again.
 */
#include "Platform/SimDesktop/AXWireValue.h"

#include "SimDesktop/Protocol/WindowMessages.h"

#include <limits>
#include <type_traits>

namespace Platform::Simulated::AXWireValue {

namespace Wire = SimDesktop::WindowWire;

std::optional<nlohmann::json> encode(const AXValue &value, const ElementReference &reference) {
    // A missing reference function and a null element both yield none, so encoding without a
    // function works for plain values but refuses a single element.
    auto ref = [&](const AXElementRef &e) -> std::optional<nlohmann::json> {
        return reference && e ? reference(e) : std::nullopt;
    };
    return std::visit(
        [&](const auto &v) -> std::optional<nlohmann::json> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return Wire::boolValue(v);
            else if constexpr (std::is_same_v<T, double>)
                return Wire::numberValue(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return Wire::stringValue(v);
            else if constexpr (std::is_same_v<T, SystemValues::Point>)
                return Wire::pointValue(v.x, v.y);
            else if constexpr (std::is_same_v<T, Size>)
                return Wire::sizeValue(v.width, v.height);
            else if constexpr (std::is_same_v<T, TextRange>)
                return Wire::rangeValue(v.location, v.length);
            else if constexpr (std::is_same_v<T, AXElementRef>) {
                auto r = ref(v);
                return r ? std::optional<nlohmann::json>(nlohmann::json{{"element", *r}}) : std::nullopt;
            } else if constexpr (std::is_same_v<T, std::vector<AXElementRef>>) {
                // Elements without a reference are left out instead of failing the list: three
                // elements of which one has none encode as two, and an empty list is still a
                // value.
                nlohmann::json items = nlohmann::json::array();
                for (const auto &e : v)
                    if (auto r = ref(e))
                        items.push_back(*r);
                return nlohmann::json{{"elements", items}};
            } else
                return std::nullopt;
        },
        value);
}

AXValue decode(const nlohmann::json &v, const ElementOf &element) {
    // Wrong types, short arrays and missing fields throw inside get and at; the catch below turns
    // them into the empty value, so the branches need not test for them.
    try {
        // With exactly one key, the order of the tests below cannot decide between two types.
        if (!v.is_object() || v.size() != 1)
            return std::monostate{};
        if (v.contains("bool"))
            return v["bool"].get<bool>();
        if (v.contains("number"))
            return v["number"].get<double>();
        if (v.contains("string"))
            return v["string"].get<std::string>();
        if (v.contains("point"))
            return SystemValues::Point{v["point"].at(0).get<double>(), v["point"].at(1).get<double>()};
        if (v.contains("size"))
            return Size{v["size"].at(0).get<double>(), v["size"].at(1).get<double>()};
        if (v.contains("range")) {
            const auto &range = v["range"];
            // Whole numbers from 0, however the wire typed them.
            const auto units = [&](std::size_t i) {
                const nlohmann::json &n = range.at(i);
                // An unsigned number is compared as unsigned, since reading 2^63 as int64_t would
                // turn it negative. 5 passes whether stored signed or unsigned, while -1 and 5.0
                // are refused.
                return n.is_number_integer() &&
                       (n.is_number_unsigned() ? n.get<std::uint64_t>() <=
                                                     std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                               : n.get<std::int64_t>() >= 0);
            };
            if (range.size() != 2 || !units(0) || !units(1))
                return std::monostate{};
            return TextRange{range[0].get<std::int64_t>(), range[1].get<std::int64_t>()};
        }
        // pid and window must be present; only node may be missing and then reads as 0.
        auto one = [&](const nlohmann::json &e) -> AXElementRef {
            return element(e.at("pid").get<pid_t>(), e.at("window").get<std::uint32_t>(),
                           e.value("node", std::uint64_t{0}));
        };
        if (v.contains("element"))
            return one(v["element"]);
        if (v.contains("elements")) {
            // Unlike in encode, one malformed reference voids the whole list, because its
            // exception leaves the loop.
            std::vector<AXElementRef> items;
            for (const auto &e : v["elements"])
                items.push_back(one(e));
            return items;
        }
    } catch (const nlohmann::json::exception &) {
    }
    return std::monostate{};
}

} // namespace Platform::Simulated::AXWireValue

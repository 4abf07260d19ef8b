#include "LunketCore/KeyboardTrigger.h"

#include <string>

namespace LunketCore {

namespace {

constexpr std::array<KeyboardTrigger, 2> cases{KeyboardTrigger::singlePress, KeyboardTrigger::doublePress};
constexpr std::array<std::string_view, 2> names{"singlePress", "doublePress"};
constexpr std::array<std::string_view, 2> titles{"按一次", "连按两次"};

std::size_t indexOf(KeyboardTrigger trigger) {
    return static_cast<std::size_t>(static_cast<KeyboardTrigger::Case>(trigger));
}

} // namespace

const std::array<KeyboardTrigger, 2> &KeyboardTrigger::allCases() {
    return cases;
}

std::string_view KeyboardTrigger::rawValue() const {
    return names[indexOf(*this)];
}

std::optional<KeyboardTrigger> KeyboardTrigger::fromRawValue(std::string_view name) {
    for (std::size_t index = 0; index < names.size(); ++index)
        if (names[index] == name)
            return cases[index];
    return std::nullopt;
}

std::string_view KeyboardTrigger::title() const {
    return titles[indexOf(*this)];
}

Base::Json::Value KeyboardTrigger::toJson() const {
    return std::string(rawValue());
}

KeyboardTrigger KeyboardTrigger::fromJson(const Base::Json::Reader &reader) {
    if (auto trigger = fromRawValue(reader.string()))
        return *trigger;
    reader.fail("不是已知的触发方式");
}

} // namespace LunketCore

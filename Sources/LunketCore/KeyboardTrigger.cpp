/*
 * Keeps the stored name and the displayed title of each trigger in one compile-time table, which
 * the methods below consult.
 */
#include "LunketCore/KeyboardTrigger.h"

namespace LunketCore {

namespace {

struct Entry {
    KeyboardTrigger value;
    std::string_view rawValue;
    std::string_view title;
};

// Rules are saved under `rawValue`, so changing one makes existing documents unreadable. A new
// case needs a row here and a larger `caseCount`.
constexpr Base::EnumTable<Entry, KeyboardTrigger::caseCount> table{{
    {KeyboardTrigger::singlePress, "singlePress", "按一次"},
    {KeyboardTrigger::doublePress, "doublePress", "连按两次"},
}};

} // namespace

const std::array<KeyboardTrigger, KeyboardTrigger::caseCount> &KeyboardTrigger::allCases() {
    return table.cases();
}

std::string_view KeyboardTrigger::rawValue() const {
    return table[*this].rawValue;
}

std::optional<KeyboardTrigger> KeyboardTrigger::fromRawValue(std::string_view name) {
    return table.find(name);
}

std::string_view KeyboardTrigger::title() const {
    return table[*this].title;
}

Base::Json::Value KeyboardTrigger::toJson() const {
    return table.toJson(*this);
}

KeyboardTrigger KeyboardTrigger::fromJson(const Base::Json::Reader &reader) {
    return table.fromJson(reader, "不是已知的触发方式");
}

} // namespace LunketCore

#pragma once

#include "Base/Json.h"

#include <string>

namespace LunketCore {

// One application that rules can be scoped to. `id` is the bundle identifier and the scope's identity.
struct AppScope {
    std::string id;
    std::string name;
    std::string path;

    Base::Json::Value toJson() const;
    static AppScope fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const AppScope &, const AppScope &) = default;
};

} // namespace LunketCore

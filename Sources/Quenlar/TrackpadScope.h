#pragma once

#include "Base/Json.h"

#include <string>

namespace Quenlar {

// One application that trackpad mappings can be bound to. `id` is the bundle identifier, the
// scope's identity and the value a mapping's "bundleID" refers to.
struct TrackpadScope {
    std::string id;
    std::string name;

    Base::Json::Value toJson() const;
    static TrackpadScope fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const TrackpadScope &, const TrackpadScope &) = default;
};

} // namespace Quenlar

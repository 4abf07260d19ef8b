#pragma once

#include "LunketCore/InputPreferences.h"
#include "Tavrin/Settings/Kit/Binding.h"
#include "Tavrin/Shell/InputModel.h"

namespace Tavrin {

// One field of the hub's input preferences: read from the published value, written as a whole new
// value through the hub, which saves the document and re-applies the engines at every write.
template <typename T> Binding<T> preference(InputModel &input, T LunketCore::InputPreferences::*field) {
    return {[&input, field] { return input.preferences().*field; },
            [&input, field](const T &value) {
                auto next = input.preferences();
                next.*field = value;
                input.setPreferences(next);
            }};
}

} // namespace Tavrin

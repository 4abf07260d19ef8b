#include "Tavrin/Verification/Verification.h"

#include "Tavrin/Verification/ActionRuntimeVerification.h"
#include "Tavrin/Verification/ConfigurationRecoveryVerification.h"
#include "Tavrin/Verification/FinderWindowActionVerification.h"
#include "Tavrin/Verification/WindowActionVerification.h"

#include <algorithm>
#include <array>

namespace Tavrin {

namespace {

using Platform::ActivationPolicy;

const std::array modeTable{
    Verification::Mode{"--verify-finder-window-actions", ActivationPolicy::accessory,
                       &FinderWindowActionVerification::run},
    Verification::Mode{"--verify-window-right-half", ActivationPolicy::accessory,
                       &WindowActionVerification::run},
    Verification::Mode{"--verify-actions", ActivationPolicy::regular, &ActionRuntimeVerification::run},
    Verification::Mode{"--verify-configuration-recovery", ActivationPolicy::accessory,
                       &ConfigurationRecoveryVerification::run},
};

} // namespace

std::span<const Verification::Mode> Verification::modes() {
    return modeTable;
}

const Verification::Mode *Verification::select(const std::vector<std::string> &arguments) {
    for (const Mode &mode : modeTable)
        if (std::find(arguments.begin(), arguments.end(), mode.option) != arguments.end())
            return &mode;
    return nullptr;
}

} // namespace Tavrin

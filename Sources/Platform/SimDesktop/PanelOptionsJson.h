#pragma once

#include "Platform/Alerts.h"
#include "Platform/FilePanels.h"

#include <nlohmann/json.hpp>

// How alert and panel options travel to the session. Reading is strict: a wrong type, an unknown
// alert style or an unknown file type throws std::invalid_argument.
namespace Platform::Simulated::PanelOptionsJson {

nlohmann::json encode(const AlertOptions &options);
AlertOptions decodeAlert(const nlohmann::json &json);

nlohmann::json encode(const FilePanelOptions &options);
FilePanelOptions decodeFilePanel(const nlohmann::json &json);

} // namespace Platform::Simulated::PanelOptionsJson

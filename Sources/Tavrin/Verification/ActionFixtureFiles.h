#pragma once

#include "Platform/Preferences.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <string>
#include <vector>

namespace Tavrin {

// The files through which the checks meet the action fixture, all in the verification output
// folder: the fixture's published state, the request to forget its frame history and the request
// for a picture of its window. The checks only write requests and read the state; they never wait
// for the fixture beyond their fixed pauses.
class ActionFixtureFiles {
public:
    explicit ActionFixtureFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A fixture opened by the workspace gets no arguments and no environment: it reads its output
    // folder from its own defaults domain, written here before it starts.
    void tellFolder(Platform::Preferences &preferences, const std::string &fixtureIdentifier) const;

    // Asks the fixture to forget the frames taken so far, then gives it 0.12 s.
    QCoro::Task<> resetHistory() const;
    // The fixture's published state. Throws when it cannot be read, is no JSON or is no JSON object.
    nlohmann::json state() const;
    // The fixture's frame history, oldest first; empty when the state holds none of the right
    // shape. Throws when the state cannot be read, is no JSON or is no JSON object.
    std::vector<std::vector<double>> frameHistory() const;
    // Asks for a picture of the fixture's window under `name`, then gives it 0.2 s.
    QCoro::Task<> capture(const std::string &name) const;

private:
    std::filesystem::path folder_;
};

} // namespace Tavrin

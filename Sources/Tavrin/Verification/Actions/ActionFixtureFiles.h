#pragma once

#include "Platform/Preferences.h"
#include "SystemValues/BottomLeftRect.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <string>
#include <vector>

namespace Tavrin {

// The files through which the checks meet the action fixture, all in the verification output
// folder: the fixture's published state, the request to forget its frame history and the request
// for a picture of its window. The fixture settles a frame some milliseconds after the window took
// it and handles requests on its own schedule, so whatever the checks compare is read only once the
// fixture has said it caught up.
class ActionFixtureFiles {
public:
    explicit ActionFixtureFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A fixture opened by the workspace gets no arguments and no environment: it reads its output
    // folder from its own defaults domain, written here before it starts.
    void tellFolder(Platform::Preferences &preferences, const std::string &fixtureIdentifier) const;

    // Asks the fixture to forget the frames taken so far and waits until its state counts one more
    // reset. Throws when it never does.
    QCoro::Task<> resetHistory() const;
    // The frame history once its latest entry is `frame` (only x and width are compared, as the
    // fixture's frames are in its own vertical orientation); what there is when that never comes.
    QCoro::Task<std::vector<std::vector<double>>>
    frameHistoryEndingAt(const SystemValues::BottomLeftRect &frame) const;
    // The file the fixture says the system opened in it, once it says one; empty when it never
    // does. The fixture reports an open on its own schedule, after the system handed it over.
    QCoro::Task<std::string> openedResource() const;
    // The fixture's published state. Throws when it cannot be read, is no JSON or is no JSON object.
    nlohmann::json state() const;
    // The fixture's frame history, oldest first; empty when the state holds none of the right
    // shape. Throws when the state cannot be read, is no JSON or is no JSON object.
    std::vector<std::vector<double>> frameHistory() const;
    // Asks for a picture of the fixture's window under `name`, then gives it 0.2 s.
    QCoro::Task<> capture(const std::string &name) const;

private:
    std::int64_t resetsSeen() const;

    std::filesystem::path folder_;
};

} // namespace Tavrin

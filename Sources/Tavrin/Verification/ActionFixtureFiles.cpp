/*
 * Trades small files with a separate fixture program through one folder. The folder's path first
 * goes into the fixture's preferences domain; after that, requests are written as files and the
 * fixture's state comes back as JSON. No request is answered: a fixed pause follows the write, and
 * the state file is read and parsed afresh on every call.
 */
#include "Tavrin/Verification/ActionFixtureFiles.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Platform/UserDefaults.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <nlohmann/json.hpp>

namespace Tavrin {

namespace {

// The fixture's defaults key for its output folder.
constexpr const char *outputFolderKey = "VerificationOutputFolder";
constexpr const char *stateFile = "fixture-state.json";
constexpr const char *resetRequestFile = "fixture-reset-frame-history";
constexpr const char *shotRequestFile = "fixture-shot.txt";

// All or nothing: one entry that is no array, or one element that is no number, empties the whole
// result, so [[1,2],[3,"a"]] gives no rows at all. Row lengths are not checked, so callers must
// test the size before indexing.
std::vector<std::vector<double>> framesOf(const nlohmann::json &history) {
    std::vector<std::vector<double>> frames;
    if (!history.is_array())
        return {};
    for (const auto &frame : history) {
        if (!frame.is_array())
            return {};
        std::vector<double> &numbers = frames.emplace_back();
        for (const auto &number : frame) {
            if (!number.is_number())
                return {};
            numbers.push_back(number.get<double>());
        }
    }
    return frames;
}

} // namespace

void ActionFixtureFiles::tellFolder(Platform::Preferences &preferences,
                                    const std::string &fixtureIdentifier) const {
    auto defaults = preferences.domain(fixtureIdentifier);
    defaults->set(outputFolderKey, Platform::PropertyValue(folder_.string()));
    // The reader is another process, so the value is synchronized before the fixture is launched.
    defaults->synchronize();
}

QCoro::Task<> ActionFixtureFiles::resetHistory() const {
    Base::Files::writeAtomically(folder_ / resetRequestFile, "");
    co_await VerificationHarness::pause(0.12);
}

nlohmann::json ActionFixtureFiles::state() const {
    auto state = nlohmann::json::parse(Base::Files::readAll(folder_ / stateFile));
    // Malformed text has already thrown in the parse; this catches valid JSON of another kind,
    // such as [] or 3.
    if (!state.is_object())
        throw ActionFailure("动作测试程序的状态文件不是 JSON 对象");
    return state;
}

std::vector<std::vector<double>> ActionFixtureFiles::frameHistory() const {
    const auto state = this->state();
    const auto history = state.find("frameHistory");
    return history == state.end() ? std::vector<std::vector<double>>{} : framesOf(*history);
}

QCoro::Task<> ActionFixtureFiles::capture(const std::string &name) const {
    // The file's content is the picture's name, unlike the reset request, which is empty and
    // speaks by its presence.
    Base::Files::writeAtomically(folder_ / shotRequestFile, name);
    co_await VerificationHarness::pause(0.2);
}

} // namespace Tavrin

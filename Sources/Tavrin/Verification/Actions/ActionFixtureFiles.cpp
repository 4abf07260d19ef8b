/*
 * Exchanges files with the fixture process: requests are written atomically into the shared
 * folder, and answers are found by reading the fixture's state file again and again. The waits for
 * an answer share one pattern: look, give up once the 15-second bound has passed, else pause 0.02
 * s and look again. Because the look comes before the clock, an answer that arrives during the
 * last pause still counts.
 */
#include "Tavrin/Verification/Actions/ActionFixtureFiles.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/OutputFolder.h"
#include "Platform/UserDefaults.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

namespace Tavrin {

namespace {

// The fixture's defaults key for its output folder.
constexpr const char *outputFolderKey = "VerificationOutputFolder";
constexpr const char *stateFile = "fixture-state.json";
constexpr const char *resetRequestFile = "fixture-reset-frame-history";
constexpr const char *shotRequestFile = "fixture-shot.txt";
constexpr const char *resetCountKey = "frameHistoryResets";

// The fixture is another process that a busy machine may starve for seconds: its acknowledgements
// are awaited, up to a bound that only a fixture which stopped working reaches.
constexpr auto fixtureBound = std::chrono::seconds(15);
constexpr double pollPause = 0.02;
// The checks' own tolerance for a frame the window reached.
constexpr double sameFrame = 3;

// All or nothing: one entry that is no array, or one value that is no number, empties the whole
// result, so a caller never judges half a history. The length of a frame is not checked here.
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
    defaults->set(outputFolderKey, SystemValues::PlistValue(Base::OutputFolder::givenText(folder_.string())));
    defaults->synchronize();
}

// Unlike the other readers, takes a state that cannot be read as a count of 0, so that a poll in
// resetHistory tries again instead of ending the check.
std::int64_t ActionFixtureFiles::resetsSeen() const {
    try {
        const auto state = this->state();
        const auto count = state.find(resetCountKey);
        return count != state.end() && count->is_number_integer() ? count->get<std::int64_t>() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

QCoro::Task<> ActionFixtureFiles::resetHistory() const {
    // Read before the request is written: a quick fixture could otherwise count the reset first,
    // and the wait would look for one more that never comes. With 2 resets seen before, the wait
    // ends at 3.
    const auto before = resetsSeen();
    Base::Files::writeAtomically(folder_ / resetRequestFile, "");
    co_await VerificationHarness::pause(0.12);
    const auto deadline = std::chrono::steady_clock::now() + fixtureBound;
    while (resetsSeen() <= before) {
        if (std::chrono::steady_clock::now() > deadline)
            throw ActionFailure("动作测试程序没有清空窗口位置记录");
        co_await VerificationHarness::pause(pollPause);
    }
}

QCoro::Task<std::vector<std::vector<double>>>
ActionFixtureFiles::frameHistoryEndingAt(const SystemValues::BottomLeftRect &frame) const {
    const auto deadline = std::chrono::steady_clock::now() + fixtureBound;
    for (;;) {
        auto history = frameHistory();
        // Indexes 0 and 2 are x and width, and the size test guards both. For a wanted x of 720
        // and width of 720, a last entry of [718, 0, 722, 900] is settled, being 2 points off in
        // each; an x of 716 is not.
        const bool settled = !history.empty() && history.back().size() == 4 &&
                             std::abs(history.back()[0] - frame.x) <= sameFrame &&
                             std::abs(history.back()[2] - frame.width) <= sameFrame;
        if (settled || std::chrono::steady_clock::now() > deadline)
            co_return history;
        co_await VerificationHarness::pause(pollPause);
    }
}

QCoro::Task<std::string> ActionFixtureFiles::openedResource() const {
    const auto deadline = std::chrono::steady_clock::now() + fixtureBound;
    for (;;) {
        const auto state = this->state();
        const auto opened = state.find("openedResource");
        if (opened != state.end() && opened->is_string() && !opened->get<std::string>().empty())
            co_return opened->get<std::string>();
        if (std::chrono::steady_clock::now() > deadline)
            co_return std::string();
        co_await VerificationHarness::pause(pollPause);
    }
}

nlohmann::json ActionFixtureFiles::state() const {
    auto state = Base::Json::parse(Base::Files::readOwn(folder_ / stateFile));
    // With the type settled here, a key that a caller's find misses is really absent, not sought
    // in the wrong kind of document.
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
    Base::Files::writeAtomically(folder_ / shotRequestFile, name);
    // Nothing acknowledges a picture, and the next request replaces this same file, so the pause
    // is what gives the fixture time to see this one.
    co_await VerificationHarness::pause(0.2);
}

} // namespace Tavrin

#pragma once

#include "Base/Error.h"
#include "Base/OutputFolder.h"
#include "LunketCore/InputPreferences.h"
#include "LunketCore/MappingRule.h"
#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/CapsRemapper.h"
#include "Tavrin/Keyboard/KeyboardTap.h"
#include "Tavrin/Pointer/MouseTap.h"
#include "Tavrin/Verification/FixtureChild.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin {

// `--verify-runtime`: the program's own keyboard tap, wheel tap and Caps Lock remapper, built
// here without an input model, proven against the system's event streams, the system key mapping
// and a real window, the input fixture, steered through "command.json" and read back through
// "state.json" of the output folder. Fifteen cases run one after the other; every failure, from
// set-up or from a case, takes one path: the results so far into "results.json", the user's
// Caps Lock entries back from the journal, both taps stopped, the fixture ended, status 1.
//
// Main thread only: the check's task, both taps' callbacks and the smoothing timer run there, and
// every pause suspends the task so they keep running between the steps. The system tool runs with
// a bound and never blocks the thread.
class InputRuntimeVerification {
public:
    static constexpr const char *errorDomain = "Tavrin.Verify";
    static constexpr const char *defaultFolderName = "tavrin-runtime";
    static constexpr const char *resultsName = "results.json";
    static constexpr int casesCount = 15;

    // What a test may change of the check without editing it.
    struct Options {
        // The arrow layer the keyboard tap is given.
        std::vector<LunketCore::MappingRule> arrowRules;
    };
    static Options standardOptions();

    // Starts the check as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);
    static void run(Platform::Desktop &desktop, Options options);

    static Base::Error failure(const std::string &message);
    // The fixture's received events: a list of objects with integer values, else none at all.
    static std::vector<nlohmann::json> events(const nlohmann::json &state);

    // The wheel cases' verdicts over what the fixture showed: the failure text, none when the case
    // passed. `direct` is the "scroll" of the direct step of "wheel reverse"; `smoothScroll` the
    // "scroll" of "smooth wheel", as read.
    static std::optional<std::string> wheelReverse(double direct, double reversed);
    static std::optional<std::string> smoothWheel(const nlohmann::json &state);
    static std::optional<std::string> smoothWheelReverse(const nlohmann::json &smoothScroll, double reversed);
    static std::optional<std::string> horizontalReverse(double normal, double reversed);
    static std::optional<std::string> mousePausePassthrough(const nlohmann::json &state, double direct);
    static std::optional<std::string> continuousPassthrough(const nlohmann::json &state);

private:
    InputRuntimeVerification(Platform::Desktop &desktop, Options options, const Base::OutputFolder &folder);

    // Opens the output folder (on the file worker), then performs the check.
    static QCoro::Task<> start(Platform::Desktop &desktop, std::shared_ptr<Options> options);
    static QCoro::Task<> perform(std::shared_ptr<InputRuntimeVerification> self);
    QCoro::Task<> setUp();
    QCoro::Task<> runCases();
    QCoro::Task<> failAndEnd(const std::string &text);
    void stopTaps();

    // The cases.
    void tapsStartIdle();
    QCoro::Task<> capsLockRoundTrip();
    QCoro::Task<> arrowCase(std::uint16_t sent, std::uint16_t expected, std::int64_t selection);
    QCoro::Task<> shiftSelection();
    QCoro::Task<> keyboardPausePassthrough();
    QCoro::Task<> wheelCases();
    void record(const std::string &name, nlohmann::json fields = nlohmann::json::object());

    // The input helpers.
    QCoro::Task<> prepare(std::int64_t selection, double scroll, double scrollX);
    void assertFocused() const;
    void sendKey(std::uint16_t keyCode, std::uint64_t flags) const;
    void sendWheel(bool continuous, bool horizontal) const;
    QCoro::Task<> writeMappings(const CapsRemapper::Mapping &mapping);
    nlohmann::json readState() const;
    // The state, none while it is not written whole.
    std::optional<nlohmann::json> writtenState() const;
    // The state once `shown` holds for it, read again after a short pause until then; the state as
    // it is when that takes longer than a busy machine explains.
    QCoro::Task<nlohmann::json> awaitState(const std::function<bool(const nlohmann::json &)> &shown) const;
    // The state once an event of `type` has reached the fixture and nothing more is arriving.
    QCoro::Task<nlohmann::json> settledAfter(std::int64_t type) const;
    // One wheel step: the preferences replaced, the fixture prepared, one event sent, the state
    // read after `wait`.
    struct WheelStep {
        bool mouseEnabled;
        bool reverseVertical;
        bool reverseHorizontal;
        bool smooth;
        double scroll;
        double scrollX;
        bool horizontal;
        bool continuous;
        double wait;
    };
    QCoro::Task<nlohmann::json> wheelStep(WheelStep step);
    void applyKeyboardRules(bool enabled);

    Platform::Desktop &desktop_;
    Options options_;
    // Every file of the run is reached through the checked folder; `given_` is its name for the
    // fixture.
    std::filesystem::path folder_;
    std::filesystem::path given_;
    std::shared_ptr<KeyboardTap> keyboard_;
    std::shared_ptr<MouseTap> mouse_;
    CapsRemapper caps_;
    FixtureChild fixture_;
    nlohmann::json results_ = nlohmann::json::array();
};

} // namespace Tavrin

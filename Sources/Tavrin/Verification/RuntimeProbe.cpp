/*
 * Answers one command-line question with one JSON line and ends the process. perform hands the
 * process arguments to answer and turns an exception from it into an error object, so both
 * outcomes are printed on the same path. Within answer the session status comes first because it
 * needs no target; the other questions look up a running target, may bring it to the front, and
 * then dispatch a row or list the windows, with a valid row taking precedence.
 */
#include "Tavrin/Verification/RuntimeProbe.h"

#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Trelkit/ReferencePreset.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>

namespace Tavrin {

namespace {

constexpr double activationPause = 0.3;
constexpr double dispatchPause = 0.5;

template <typename Integer> std::optional<Integer> parsed(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    Integer value{};
    // The whole text has to be the number: "12" gives 12, while "12x", "+12", an empty text and a
    // value too large for the type give none.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

bool has(const std::vector<std::string> &arguments, const char *option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

// One window as Accessibility reports it: only what could be read, with a value of its kind.
nlohmann::json windowObject(Platform::AXElement &window) {
    nlohmann::json object = nlohmann::json::object();
    // One variable serves all the reads, so each use first checks that the read succeeded and then
    // that the value has the expected kind.
    Platform::AXValue value;
    for (const char *name : {"AXMinimized", "AXFullScreen"})
        if (window.copyAttribute(name, value) == Platform::AXError::success)
            if (const auto *flag = std::get_if<bool>(&value))
                object[name] = *flag;
    if (window.copyAttribute("AXTitle", value) == Platform::AXError::success)
        if (const auto *title = std::get_if<std::string>(&value))
            object["AXTitle"] = *title;
    if (window.copyAttribute("AXPosition", value) == Platform::AXError::success)
        if (const auto *point = std::get_if<SystemValues::Point>(&value))
            object["AXPosition"] = {point->x, point->y};
    if (window.copyAttribute("AXSize", value) == Platform::AXError::success)
        if (const auto *size = std::get_if<Platform::Size>(&value))
            object["AXSize"] = {size->width, size->height};
    return object;
}

void print(const nlohmann::json &object) {
    std::string text;
    try {
        // dump throws on text that is not valid UTF-8, which a window title or an error message
        // could contain.
        text = object.dump();
    } catch (const nlohmann::json::exception &) {
        return; // an unprintable answer prints nothing; the status still tells
    }
    std::cout << text << '\n' << std::flush;
}

} // namespace

void RuntimeProbe::run(Platform::Desktop &desktop) {
    // The task starts running within this call and continues after its handle is dropped, so
    // desktop has to outlive it.
    perform(desktop);
}

std::optional<std::string> RuntimeProbe::value(const std::vector<std::string> &arguments,
                                               const std::string &option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    if (found == arguments.end() || std::next(found) == arguments.end())
        return std::nullopt;
    // The next argument is taken as it is, even if it is an option itself. For "--target-pid
    // --inspect-target" this answers "--inspect-target", which parsed then rejects as a number.
    return *std::next(found);
}

QCoro::Task<> RuntimeProbe::perform(Platform::Desktop &desktop) {
    nlohmann::json object;
    bool failed = false;
    try {
        object = co_await answer(desktop, VerificationEnvironment::processArguments());
    } catch (const std::exception &error) {
        object = {{"message", VerificationEvidence::describe(error)}, {"status", "error"}};
        failed = true;
    }
    print(object);
    if (failed)
        std::_Exit(1);
    VerificationEnding::terminate();
}

// The arguments are taken by value, so the coroutine keeps its own copy across its pauses.
QCoro::Task<nlohmann::json> RuntimeProbe::answer(Platform::Desktop &desktop,
                                                 std::vector<std::string> arguments) {
    if (has(arguments, "--session-status"))
        co_return sessionStatus(desktop);
    const auto pid = parsed<std::int32_t>(value(arguments, "--target-pid"));
    // A missing, malformed, zero or negative pid leaves target null and ends in the same error as
    // a process that is gone.
    auto target = pid && *pid > 0 ? desktop.workspace().runningApplication(*pid) : nullptr;
    if (!target || target->isTerminated())
        throw ActionRunner::Failure("验证目标进程不存在");
    // Not an answer by itself: it prepares for the row or the inspection below, and alone it ends
    // in the error at the bottom.
    if (has(arguments, "--activate-target")) {
        target->activate(Platform::RunningApplication::activateIgnoringOtherApps);
        co_await VerificationHarness::pause(activationPause);
    }
    const auto row = parsed<int>(value(arguments, "--verify-row"));
    // A row outside 1 to 19 is not refused here; it falls through to the inspection, or to the
    // error when that was not asked for.
    if (row && *row >= firstRow && *row <= lastRow) {
        co_await dispatchRow(desktop, target, *row);
        co_return nlohmann::json{{"row", *row}, {"status", "dispatched"}};
    }
    if (has(arguments, "--inspect-target"))
        co_return inspection(desktop, *pid);
    throw ActionRunner::Failure("缺少有效的验证操作");
}

nlohmann::json RuntimeProbe::sessionStatus(Platform::Desktop &desktop) {
    // A lock state that cannot be determined is reported as not locked.
    return {{"locked", desktop.settings().screenIsLocked().value_or(false)},
            {"trusted", desktop.trust().isProcessTrusted()}};
}

nlohmann::json RuntimeProbe::inspection(Platform::Desktop &desktop, pid_t target) {
    auto windows = nlohmann::json::array();
    auto *accessibility = desktop.accessibility();
    // Without Accessibility or a readable window list the array stays empty and the answer still
    // counts as a success; "trusted" helps the caller tell why.
    if (const auto application = accessibility ? accessibility->applicationElement(target) : nullptr) {
        Platform::AXValue value;
        if (application->copyAttribute("AXWindows", value) == Platform::AXError::success)
            if (const auto *elements = std::get_if<std::vector<Platform::AXElementRef>>(&value))
                for (const auto &window : *elements)
                    if (window)
                        windows.push_back(windowObject(*window));
    }
    const auto front = desktop.workspace().frontmostApplication();
    return {{"frontmost", front && front->processIdentifier() == target},
            {"trusted", desktop.trust().isProcessTrusted()},
            {"windows", windows}};
}

// The row's action as a trackpad gesture runs it: its own shortcut, with only the four modifiers.
QCoro::Task<> RuntimeProbe::dispatchRow(Platform::Desktop &desktop, Platform::ApplicationRef target,
                                        int row) {
    // Rows count from 1 and the presets from 0, so row 1 reads index 0 and row 19 index 18. at
    // throws if the preset list is shorter, and that becomes the error object.
    const auto mapping = Trelkit::ReferencePreset::mappings().at(std::size_t(row - firstRow));
    ActionRunner runner(desktop);
    co_await runner.run(mapping.action, TargetApplication::of(*target),
                        LunketCore::Shortcut(mapping.keyCode,
                                             mapping.keyModifiers & SystemValues::EventFlag::ModifierMask,
                                             mapping.keyLabel),
                        mapping.resource, mapping.applicationBundleID, mapping.hideOnRepeat.value_or(false));
    // Keeps the runner and the process alive a little longer after the action, since perform ends
    // the process soon after the answer.
    co_await VerificationHarness::pause(dispatchPause);
}

} // namespace Tavrin

#pragma once

#include "Platform/Desktop.h"
#include "SystemValues/BottomLeftRect.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

// What every launch mode shares: its pauses, its inputs, its evidence files and the two ways it
// ends the process.
class VerificationHarness {
public:
    // Suspends the mode's task for `seconds`, so the taps, actions and timers under test keep
    // running on the main thread meanwhile. Throws `Base::Cancellation` when the task is dropped.
    static QCoro::Task<> pause(double seconds);

    // Ends an application the mode launched: a polite quit, and a forced one when it has not
    // ended within `grace` seconds (a fixture that stopped answering never takes the polite one).
    static QCoro::Task<> endLaunched(Platform::ApplicationRef application, double grace = 2);

    // The process's argument list, as the application read it.
    static std::vector<std::string> processArguments();

    // The variable taken as a file path; none when it is unset or empty.
    static std::optional<std::filesystem::path> environmentPath(const char *name);

    // TAVRIN_VERIFY_OUT of a mode whose verdict is only in its result file, checked and held
    // (`Base::OutputFolder`). Without it, or refused, no verdict can be written: says so on
    // standard error, ends the process ordinarily (status 1 for a refused folder) and answers none.
    static std::optional<std::filesystem::path> outputFolderOrEnd(const std::string &modeName);

    // Whether a test asked for this broken world through TAVRIN_VERIFY_FAULT, so a check's failure
    // path can be seen against the real program.
    static bool fault(std::string_view name);

    // Where a mode's temporary folders go: $TMPDIR when set, else the user's temporary folder.
    static std::filesystem::path temporaryFolder(Platform::Desktop &desktop);

    // A result document: pretty-printed with sorted keys, UTF-8, atomically. Errors are ignored:
    // the verdict is already decided and the process is about to end.
    static void writeResult(const std::filesystem::path &folder, const std::string &name,
                            const nlohmann::json &document);

    // A number in a failure text: the shortest form that reads back exactly, with a fractional part
    // also for whole numbers ("800.0", "12.5").
    static std::string decimal(double value);

    // A rectangle in a result file: [x, y, width, height].
    static nlohmann::json rectangle(const SystemValues::BottomLeftRect &rect);

    // The text a failure carries: a Base::Error's description, else the exception's own words.
    static std::string describe(const std::exception &error);

    // An error as the platform prints one: its domain, its code and its message.
    static std::string rendered(const std::exception &error);
    // The first element, depth first from `element` (at `depth`), whose Accessibility identifier is
    // `identifier`, looking no deeper than `deepest`; null when there is none.
    static Platform::AXElementRef findByIdentifier(const Platform::AXElementRef &element,
                                                   const std::string &identifier, int deepest, int depth = 0);

    // The ordinary termination (status 0), queued so that whatever the caller still does runs first.
    static void terminate();
    // The same with status 1: for a mode that failed where its result file cannot say so, such as
    // an output folder it refused.
    static void terminateFailed();
    // Prints the success line on standard output, flushes it and terminates ordinarily.
    static void succeed(const std::string &line);
    // Prints the failure line on standard error and ends the process at once with status 1.
    [[noreturn]] static void fail(const std::string &line);
};

} // namespace Tavrin

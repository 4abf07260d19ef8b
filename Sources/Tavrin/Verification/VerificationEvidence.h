#pragma once

#include "SystemValues/BottomLeftRect.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <string>

namespace Tavrin {

// What a launch mode leaves behind: its result documents and the texts of its numbers, rectangles
// and failures, written the same way by every mode.
class VerificationEvidence {
public:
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
};

} // namespace Tavrin

/*
 * Turns results and errors into text for the result file and the standard streams. Errors of the
 * program's own type give their description, others their what() text; for the former `rendered`
 * adds domain and code, as in Error Domain=Tavrin.UnifiedVerify Code=1 followed by the quoted
 * description.
 */
#include "Tavrin/Verification/VerificationEvidence.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/OutputFolder.h"

#include <charconv>
#include <cmath>

namespace Tavrin {

void VerificationEvidence::writeResult(const std::filesystem::path &folder, const std::string &name,
                                       const nlohmann::json &document) {
    try {
        // Writing the JSON is inside the try too, so a document that cannot be serialised is
        // dropped the same way.
        Base::Files::writeAtomically(folder / name, Base::Json::write(document));
    } catch (const std::exception &) {
        // Ignored on purpose: nothing can be reported any more.
    }
}

std::string VerificationEvidence::decimal(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // A whole number gets a fraction so it still reads as a decimal: 3 becomes 3.0, while 0.5,
    // 1e+30 and inf stay as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

nlohmann::json VerificationEvidence::rectangle(const SystemValues::BottomLeftRect &rect) {
    return nlohmann::json::array({rect.x, rect.y, rect.width, rect.height});
}

// A path below a held output folder reads as the user named it, and the whole stays on its line.
std::string VerificationEvidence::describe(const std::exception &error) {
    if (const auto *own = dynamic_cast<const Base::Error *>(&error))
        return Base::OutputFolder::shownText(own->description());
    return Base::OutputFolder::shownText(error.what());
}

std::string VerificationEvidence::rendered(const std::exception &error) {
    if (const auto *own = dynamic_cast<const Base::Error *>(&error))
        return "Error Domain=" + own->domain() + " Code=" + std::to_string(own->code()) + " \"" +
               Base::OutputFolder::shownText(own->description()) + "\"";
    return Base::OutputFolder::shownText(error.what());
}

} // namespace Tavrin

#pragma once

#include "Base/Error.h"
#include "Ruskell/NativeUpdateConfiguration.h"
#include "Ruskell/NativeUpdateManifest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Ruskell {

// Whether a manifest fetched from the network may be acted on. Nothing here reads the running
// build; the build comparison is `isNewer`, applied after validation.
class NativeUpdatePolicy {
public:
    class Failure : public Base::Error {
    public:
        enum class Reason {
            invalidSchema,
            wrongProduct,
            invalidVersion,
            invalidDownloadURL,
            invalidChecksum
        };

        static constexpr std::string_view errorDomain = "Tavrin.UpdatePolicy";

        // The description is the reason's text in the running application's updater language.
        explicit Failure(Reason reason);

        Reason reason() const { return reason_; }
        // The Simplified Chinese source text of a reason's description.
        static std::string_view sourceText(Reason reason);

        friend bool operator==(const Failure &a, const Failure &b) { return a.reason_ == b.reason_; }

    private:
        Reason reason_;
    };

    // The longest version a manifest may carry.
    static constexpr std::size_t maximumVersionLength = 64;

    // Throws the first `Failure` in this order: schema version not 1; product not the
    // configuration's (case-sensitive); a version that is not 1 to `maximumVersionLength` ASCII
    // digits, letters and dots, or a build below 1; a download address that is not "https"
    // (case-sensitive) on an allowed host; a digest that is not 64 hexadecimal digits.
    static void validate(const NativeUpdateManifest &manifest,
                         const NativeUpdateConfiguration &configuration);

    // Strictly newer: an equal build is not an update.
    static bool isNewer(const NativeUpdateManifest &manifest, std::int64_t runningBuild);
};

} // namespace Ruskell

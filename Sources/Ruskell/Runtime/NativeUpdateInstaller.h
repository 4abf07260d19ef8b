#pragma once

#include "Base/Error.h"
#include "Platform/Bundles.h"
#include "Platform/Tools.h"
#include "Ruskell/NativeUpdateConfiguration.h"
#include "Ruskell/NativeUpdateManifest.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <string_view>

namespace Ruskell {

// Turns a downloaded update archive into a staged, verified application bundle, and starts that
// bundle as the install helper. A staged bundle is accepted only when the archive's digest is the
// manifest's, it extracts, its bundle is `appName`.app (a real folder, not a link) carrying the
// configured identifier and the manifest's version and build, it has an executable, the signature
// meets the team's Developer ID requirement and the system's assessment accepts it.
class NativeUpdateInstaller {
public:
    class Failure : public Base::Error {
    public:
        // Each refusal names its cause: a damaged archive (digest, extraction, no bundle inside),
        // one that unpacks beyond the extraction's limits, a bundle of another application, a
        // version other than the manifest's, a signature or assessment refused.
        enum class Reason {
            invalidArchive,
            invalidApplication,
            tooLarge,
            foreignApplication,
            versionMismatch
        };
        static constexpr std::string_view errorDomain = "Tavrin.UpdateInstaller";

        // The description is the reason's text in the running application's updater language.
        explicit Failure(Reason reason);
        Reason reason() const { return reason_; }

    private:
        Reason reason_;
    };

    NativeUpdateInstaller(Platform::Tools &tools, Platform::Bundles &bundles)
        : tools_(tools), bundles_(bundles) {}

    // A new, empty staging folder in `temporary`: "<product>-update-<UUID>".
    static std::filesystem::path makeStagingFolder(const std::filesystem::path &temporary,
                                                   const NativeUpdateConfiguration &configuration);
    // Verifies "update.zip" in `stagingFolder` and extracts it there; answers the staged bundle.
    // Throws `Failure`, or `Base::Error` when a tool cannot be started. Nothing is deleted.
    QCoro::Task<std::filesystem::path> prepare(std::filesystem::path stagingFolder,
                                               NativeUpdateManifest manifest,
                                               NativeUpdateConfiguration configuration);
    // Starts the staged bundle's executable with the helper option, the bundle to replace and this
    // process's id, and does not wait. Throws `Failure` (no executable) or `Base::Error`.
    void launchHelper(const std::filesystem::path &stagedApplication, const std::filesystem::path &replacing);

    // The SHA-256 of a file as 64 lower-case hexadecimal digits.
    static std::string sha256Of(const std::filesystem::path &file);
    // A build number as the whole text: an optional sign, then decimal digits ("+41" is 41; "41.0"
    // and "41x" are nothing).
    static std::optional<std::int64_t> signedDecimal(std::string text);
    // The requirement text codesign checks the staged bundle against.
    static std::string requirement(const NativeUpdateConfiguration &configuration);

private:
    QCoro::Task<void> run(std::string tool, std::vector<std::string> arguments);
    QCoro::Task<void> extract(const std::filesystem::path &archive, const std::filesystem::path &folder);
    void checkBundle(const std::filesystem::path &staged, const NativeUpdateManifest &manifest,
                     const NativeUpdateConfiguration &configuration);

    Platform::Tools &tools_;
    Platform::Bundles &bundles_;
};

} // namespace Ruskell

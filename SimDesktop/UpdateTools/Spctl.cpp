/*
 * Judges each bundle named on the command line in two stages, first its code signature and the
 * marker on its leaf certificate, then its notarization. The arguments are parsed in full before
 * the session's trust is read, and that trust is loaded once and shared by every assessment. A
 * rejected bundle does not end the loop, so each path gets its own verdict while the exit status
 * remembers that one failed. Verdicts go to the run's error text, not to its standard output.
 */
#include "SimDesktop/UpdateTools/Spctl.h"

#include "SimDesktop/UpdateTools/BundleSeal.h"
#include "SimDesktop/UpdateTools/Notarization.h"
#include "SimDesktop/UpdateTools/TestKeys.h"

namespace SimDesktop::UpdateTools::Spctl {

namespace {

constexpr const char *spctlUsage = "System Policy Basic Usage:\n"
                                   "       spctl --assess [--type type] [-v] path ... # assessment\n"
                                   "       where type is execute (the only type supported)\n";

// Why the bundle is rejected, "" when it is accepted.
std::string assess(const std::string &path, const SessionTrust &trust) {
    try {
        const auto signer = BundleSeal::verify(path, trust, true, true);
        if (!Crypto::hasExtension(signer.leaf.get(), TestKeys::developerIdMarker))
            return "source=no usable signature";
    } catch (const BundleSeal::Failure &failure) {
        return std::string("source=no usable signature (") + failure.what() + ")";
    }
    // Reached only once the signature has verified and carries the marker, so a failure here can
    // be reported as a Developer ID that lacks notarization.
    try {
        Notarization::verify(path, trust);
    } catch (const Crypto::Failure &failure) {
        return std::string("source=Unnotarized Developer ID (") + failure.what() + ")";
    }
    return {};
}

} // namespace

int run(ToolRun &run) {
    bool assessing = false, verbose = false;
    std::vector<std::string> paths;
    const auto &arguments = run.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "--assess" || argument == "-a") {
            assessing = true;
        } else if (argument == "--type" || argument == "-t") {
            // The bound is tested first, so a trailing `--type` is a usage error and `arguments[i
            // + 1]` is not read past the end.
            if (i + 1 == arguments.size() || (arguments[i + 1] != "execute" && arguments[i + 1] != "exec")) {
                run.err += "spctl: unsupported assessment type\n" + std::string(spctlUsage);
                return 2;
            }
            ++i;
        } else if (argument == "-v" || argument == "--verbose") {
            verbose = true;
        } else if (!argument.empty() && argument[0] == '-') {
            run.err += "spctl: unrecognized option `" + argument + "'\n" + spctlUsage;
            return 2;
        } else {
            paths.push_back(argument);
        }
    }
    if (!assessing || paths.empty()) {
        run.err += spctlUsage;
        return 2;
    }
    SessionTrust trust;
    try {
        trust = SessionTrust::load(SessionTrust::sessionRoot());
    } catch (const Crypto::Failure &failure) {
        run.err += std::string("spctl: ") + failure.what() + "\n";
        return 1;
    }
    int status = 0;
    for (const auto &path : paths) {
        std::string reason;
        // What `assess` does not catch itself becomes the reason for this path alone, and the
        // remaining paths are still assessed.
        try {
            reason = assess(path, trust);
        } catch (const std::exception &error) {
            reason = error.what();
        }
        if (reason.empty()) {
            if (verbose)
                run.err += path + ": accepted\nsource=Notarized Developer ID\n";
        } else {
            run.err += path + ": rejected\n" + reason + "\n";
            // Sticks for the whole run: a bundle accepted later does not set it back to 0.
            status = 3;
        }
    }
    return status;
}

} // namespace SimDesktop::UpdateTools::Spctl

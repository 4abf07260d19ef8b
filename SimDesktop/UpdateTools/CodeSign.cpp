/*
 * Turns a codesign command line into calls on BundleSeal. `run` has `parse` fill an Options value
 * and then hands it to `verify` or `sign`, never both. Each of those first prepares what the paths
 * have in common (the identity, or the requirement and the trust), and a failure there returns 1
 * before a bundle is looked at. After that the paths are handled one at a time, and a failing one
 * sets the status without stopping the rest. Messages go to `run.err`, successes included.
 */
#include "SimDesktop/UpdateTools/CodeSign.h"

#include "SimDesktop/UpdateTools/BundleSeal.h"
#include "SimDesktop/UpdateTools/Requirement.h"

#include <optional>

namespace SimDesktop::UpdateTools::CodeSign {

namespace {

constexpr const char *codesignUsage =
    "Usage: codesign -s identity [-fv*] [-i ident] [--deep] path ... # sign\n"
    "       codesign -v [-v*] [--deep] [--strict] [-R=<req string>] path ... # verify\n";

// `verify` and `identity` choose the mode, and `parse` lets through only a value with exactly one
// of them set, which is why `sign` may dereference `identity` unchecked.
struct Options {
    bool verify = false;
    std::optional<std::string> identity;
    std::optional<std::string> identifier;
    std::optional<std::string> requirement;
    bool deep = false;
    bool strict = false;
    bool force = false;
    int verbosity = 0;
    std::vector<std::string> paths;
};

// Null after printing the usage error.
std::optional<Options> parse(ToolRun &run) {
    Options options;
    const auto &arguments = run.arguments();
    // An empty problem prints the usage text alone.
    const auto usage = [&](const std::string &problem) -> std::optional<Options> {
        if (!problem.empty())
            run.err += "codesign: " + problem + "\n";
        run.err += codesignUsage;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Steps `i` on to the option's value, so the loop does not read it again as an option or a
        // path. The value is taken as it stands, even with a leading dash.
        const auto value = [&](std::optional<std::string> &into) {
            if (i + 1 == arguments.size())
                return false;
            into = arguments[++i];
            return true;
        };
        if (argument == "--verify" || argument == "-v" || argument == "-vv" || argument == "-vvv" ||
            argument == "-vvvv") {
            options.verify = true;
            // Counts the letters after the first: -v adds 0 and -vvv (size 4) adds 2, so -v alone
            // reports failures only.
            options.verbosity += static_cast<int>(argument == "--verify" ? 0 : argument.size() - 2);
        } else if (argument == "--verbose" || argument.rfind("--verbose=", 0) == 0) {
            ++options.verbosity;
        } else if (argument == "--deep") {
            options.deep = true;
        } else if (argument == "--strict") {
            options.strict = true;
        } else if (argument == "-f" || argument == "--force") {
            options.force = true;
        } else if (argument == "-R" || argument == "--test-requirement") {
            if (!value(options.requirement))
                return usage("option requires an argument -- R");
        } else if (argument.rfind("-R=", 0) == 0) {
            // Keeps the equals sign: -R=anchor gives "=anchor", the same text as -R followed by
            // "=anchor", and `verify` expects that sign in front.
            options.requirement = argument.substr(2);
        } else if (argument == "-s" || argument == "--sign") {
            if (!value(options.identity))
                return usage("option requires an argument -- s");
        } else if (argument == "-i" || argument == "--identifier") {
            if (!value(options.identifier))
                return usage("option requires an argument -- i");
        } else if (!argument.empty() && argument[0] == '-') {
            return usage("unrecognized option `" + argument + "'");
        } else {
            options.paths.push_back(argument);
        }
    }
    // Equal means that both modes or neither were asked for.
    if (options.verify == options.identity.has_value() || options.paths.empty())
        return usage({});
    if (options.verify && (options.identifier || options.force))
        return usage("-i and -f apply to signing only");
    if (!options.verify && (options.requirement || options.strict))
        return usage("-R and --strict apply to verifying only");
    return options;
}

int sign(ToolRun &run, const Options &options) {
    Crypto::Identity identity;
    try {
        identity = Crypto::readIdentity(*options.identity);
    } catch (const Crypto::Failure &failure) {
        run.err += *options.identity + ": no identity found (" + failure.what() + ")\n";
        return 1;
    }
    int status = 0;
    for (const auto &path : options.paths) {
        try {
            BundleSeal::sign(path, identity, {options.identifier, options.force, options.deep});
            if (options.verbosity > 0)
                run.err += path + ": signed bundle\n";
        } catch (const std::exception &failure) {
            run.err += path + ": " + failure.what() + "\n";
            status = 1;
        }
    }
    return status;
}

int verify(ToolRun &run, const Options &options) {
    std::optional<Requirement> requirement;
    if (options.requirement) {
        // `empty` is tested first because `front` on an empty string is undefined.
        if (options.requirement->empty() || options.requirement->front() != '=') {
            run.err += "codesign: " + *options.requirement +
                       ": requirement files are not supported; give the requirement as =<text>\n";
            return 1;
        }
        try {
            // The parser gets the text without its equals sign. Parsing ahead of the loop reports
            // a bad requirement once, not per bundle.
            requirement = Requirement::parse(std::string_view(*options.requirement).substr(1));
        } catch (const Requirement::SyntaxError &error) {
            run.err += "codesign: invalid requirement: " + std::string(error.what()) + "\n";
            return 1;
        }
    }
    SessionTrust trust;
    try {
        trust = SessionTrust::load(SessionTrust::sessionRoot());
    } catch (const Crypto::Failure &failure) {
        run.err += std::string("codesign: ") + failure.what() + "\n";
        return 1;
    }
    int status = 0;
    for (const auto &path : options.paths) {
        try {
            // Throws when the seal is bad, so the requirement below is tested only for a bundle
            // that has already verified.
            const auto signer = BundleSeal::verify(path, trust, options.strict, options.deep);
            if (options.verbosity > 0)
                run.err += path + ": valid on disk\n" + path + ": satisfies its Designated Requirement\n";
            if (requirement) {
                // Empty means the requirement holds. An unmet one fails the bundle even though the
                // lines above may already have called it valid on disk: the seal and the
                // requirement are separate answers.
                const std::string unmet = requirement->firstUnmet(signer.leaf.get(), signer.identifier);
                if (!unmet.empty()) {
                    run.err += "test-requirement: code failed to satisfy specified code requirement(s)\n" +
                               path + ": unmet: " + unmet + "\n";
                    status = 1;
                } else if (options.verbosity > 0) {
                    run.err += path + ": explicit requirement satisfied\n";
                }
            }
        } catch (const std::exception &failure) {
            run.err += path + ": " + failure.what() + "\n";
            status = 1;
        }
    }
    return status;
}

} // namespace

int run(ToolRun &run) {
    const auto options = parse(run);
    if (!options)
        return 1;
    return options->verify ? verify(run, *options) : sign(run, *options);
}

} // namespace SimDesktop::UpdateTools::CodeSign

/*
 * Seals a bundle by listing its files' hashes and symlink targets in a JSON manifest and signing
 * that text, and later checks a bundle against such a seal. Signing and verifying share one disk
 * scan and one rule for where the seal lies, so a change to either affects both sides.
 * Verification trusts the manifest's content only after the signature and the signer's chain have
 * passed, then compares it with a new scan. Errors from the file and crypto helpers that are
 * caught here are rethrown as this module's own failure type.
 */
#include "SimDesktop/UpdateTools/BundleSeal.h"

#include "SimDesktop/UpdateTools/ArchivePath.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "SimDesktop/Protocol/SystemValues.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace SimDesktop::UpdateTools::BundleSeal {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t maxManifestBytes = 64 << 20;
constexpr std::uint64_t maxSignatureBytes = 1 << 20;
constexpr const char *sealedResourceInvalid = "a sealed resource is missing or invalid";

// Written by manifestText and required by parseManifest, so raising it makes seals with the old
// number fail as malformed.
constexpr int manifestFormat = 2;

// Describes an entry both as found on disk and as listed in the manifest. The defaulted comparison
// decides "file modified", so a field added here becomes part of that test and must be stored in
// the manifest too.
struct DiskEntry {
    enum class Kind { File, Symlink, Other } kind;
    std::string value;       // the file's SHA-256, the symlink's target
    bool executable = false; // a file the user may run: a bundle whose executable lost the bit cannot start
    bool operator==(const DiskEntry &) const = default;
};

struct Scan {
    std::map<std::string, DiskEntry> entries; // by path below the bundle
    std::vector<fs::path> nestedBundles;
};

// The name must be longer than the suffix, so a folder called just ".app" is not a bundle. Case
// matters.
bool isBundleName(const std::string &name) {
    static const char *const suffixes[] = {".app", ".framework", ".bundle", ".appex", ".xpc", ".plugin"};
    return std::any_of(std::begin(suffixes), std::end(suffixes), [&](const char *suffix) {
        const std::string s(suffix);
        return name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    });
}

// Matches the seal files of the bundle being scanned only. They must stay out of the manifest,
// which cannot hold its own hash or that of a signature made over it. A nested bundle's seal files
// are hashed like other files, and so is anything else in the seal folder.
bool isSealFile(const fs::path &path, const fs::path &seal) {
    if (path.parent_path() != seal)
        return false;
    const std::string name = path.filename().string();
    return name == manifestName || name == signatureName || name == ticketName;
}

// Descends into nested bundles too, so their files appear in the outer map as well as the folders
// in nestedBundles. Folders themselves get no entry.
Scan scan(const fs::path &bundle) {
    const fs::path seal = sealFolder(bundle);
    Scan result;
    std::error_code error;
    for (fs::recursive_directory_iterator it(bundle, error), end; !error && it != end; it.increment(error)) {
        const fs::path &path = it->path();
        // Does not follow links, so a symlink to a folder is recorded with its target text instead
        // of being taken for a folder or a nested bundle.
        const auto status = it->symlink_status();
        if (fs::is_directory(status)) {
            if (isBundleName(path.filename().string()))
                result.nestedBundles.push_back(path);
            continue;
        }
        if (isSealFile(path, seal))
            continue;
        const std::string relative = path.lexically_relative(bundle).generic_string();
        if (fs::is_symlink(status))
            result.entries[relative] = {DiskEntry::Kind::Symlink, fs::read_symlink(path).string()};
        else if (fs::is_regular_file(status))
            result.entries[relative] = {DiskEntry::Kind::File, Crypto::sha256HexOfFile(path),
                                        (status.permissions() & fs::perms::owner_exec) != fs::perms::none};
        else
            result.entries[relative] = {DiskEntry::Kind::Other, {}};
    }
    // An iteration error ends the loop early; throwing here keeps a partial scan from being signed
    // or compared.
    if (error)
        throw Failure(error.message());
    return result;
}

std::string defaultIdentifier(const fs::path &bundle) {
    const fs::path contents = bundle / "Contents";
    const fs::path info = (fs::is_directory(contents) ? contents : bundle) / "Info.plist";
    try {
        if (auto identifier =
                PlistValue::parse(Base::Files::readAll(info, 1 << 20)).string("CFBundleIdentifier"))
            return *identifier;
    } catch (const std::exception &) {
        // no readable Info.plist: fall back to the name, as for bare code
    }
    return bundle.filename().stem().string();
}

// Uses lstat, so a symlink does not pass even when it points at a regular file.
bool isRegularFile(const fs::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct Manifest {
    std::string identifier;
    std::map<std::string, DiskEntry> entries;
};

Manifest parseManifest(const std::string &bytes) {
    const auto malformed = [] { return Failure("the signature's manifest is malformed"); };
    const auto json = Base::Json::parseOrNothing(bytes).value_or(nlohmann::json());
    if (!json.is_object() || json.value("format", 0) != manifestFormat || !json.contains("identifier") ||
        !json["identifier"].is_string() || !json.contains("files") || !json["files"].is_object())
        throw malformed();
    Manifest manifest{json["identifier"].get<std::string>(), {}};
    for (const auto &[path, entry] : json["files"].items()) {
        const bool executable = entry.is_object() && entry.value("executable", false);
        // An entry holds exactly one key, or two when "executable" is true. An explicit
        // "executable": false therefore counts as one key too many, and manifestText writes the
        // flag only when it is set.
        if (!entry.is_object() || entry.size() != (executable ? 2u : 1u))
            throw malformed();
        if (entry.contains("sha256") && entry["sha256"].is_string())
            manifest.entries[path] = {DiskEntry::Kind::File, entry["sha256"].get<std::string>(), executable};
        else if (entry.contains("symlink") && entry["symlink"].is_string() && !executable)
            manifest.entries[path] = {DiskEntry::Kind::Symlink, entry["symlink"].get<std::string>()};
        else
            throw malformed();
    }
    return manifest;
}

// Both the map and the JSON object keep their keys sorted, so equal contents and identifier give
// the same text whatever order the disk was read in.
std::string manifestText(const std::string &identifier, const Scan &scan) {
    nlohmann::json files = nlohmann::json::object();
    for (const auto &[path, entry] : scan.entries) {
        if (entry.kind == DiskEntry::Kind::Other)
            throw Failure(std::string(sealedResourceInvalid) + "\nunsupported file type: " + path);
        files[path] = {{entry.kind == DiskEntry::Kind::File ? "sha256" : "symlink", entry.value}};
        if (entry.executable)
            files[path]["executable"] = true;
    }
    return nlohmann::json{{"format", manifestFormat}, {"identifier", identifier}, {"files", files}}.dump(2) +
           "\n";
}

void write(const fs::path &path, std::string_view bytes) {
    try {
        Base::Files::writeAtomically(path, bytes);
    } catch (const Base::Error &error) {
        throw Failure(error.description());
    }
}

std::string readSealFile(const fs::path &path, std::uint64_t maxBytes) {
    try {
        return Base::Files::readAll(path, maxBytes);
    } catch (const Base::Error &error) {
        throw Failure(error.description());
    }
}

// Changed and missing files fail in either mode. An added file fails only in strict mode, which
// also requires listed symlinks to stay inside the bundle. The first loop finds additions and
// changes, the second finds what the disk lacks.
void checkEntries(const fs::path &bundle, const Manifest &manifest, const Scan &disk, bool strict) {
    const auto invalid = [&](const std::string &what, const std::string &path) {
        return Failure(std::string(sealedResourceInvalid) + "\n" + what + ": " + (bundle / path).string());
    };
    for (const auto &[path, entry] : disk.entries) {
        if (entry.kind == DiskEntry::Kind::Other)
            throw invalid("unsupported file type", path);
        const auto listed = manifest.entries.find(path);
        if (listed == manifest.entries.end()) {
            if (strict)
                throw invalid("file added", path);
            continue;
        }
        if (listed->second != entry)
            throw invalid("file modified", path);
        if (strict && entry.kind == DiskEntry::Kind::Symlink) {
            // The link's own path sets how far it may climb: Contents/a may point to ../b, but not
            // to ../../b.
            const auto components = ArchivePath::split(path);
            if (!components || !ArchivePath::symlinkStaysInside(*components, entry.value))
                throw Failure("invalid destination for symbolic link in bundle: " + (bundle / path).string() +
                              " -> " + entry.value);
        }
    }
    for (const auto &[path, entry] : manifest.entries)
        if (!disk.entries.count(path))
            throw invalid("file missing", path);
}

// As on the real system: a code-signing leaf issued by the Developer ID authority, which the
// anchor issued. A server's certificate or one the root issued directly is refused even though
// it chains to the anchor.
void requireDeveloperChain(const Crypto::Certificates &chain, const SessionTrust &trust) {
    if (!Crypto::hasCodeSigningUsage(chain.front().get()))
        throw Failure("invalid signature: the signer's certificate is not for code signing");
    // The three are leaf, authority and anchor, in that order. A leaf issued directly by the
    // anchor gives a chain of two and stops at the size test, which also guards the access to
    // chain[1].
    if (chain.size() != 3 || !Crypto::contains(trust.intermediates, chain[1].get()))
        throw Failure(
            "invalid signature: the signer's certificate is not issued by the Developer ID authority");
}

} // namespace

// A symlinked Contents does not count as a folder here, so the seal then goes directly below the
// bundle.
fs::path sealFolder(const fs::path &bundle) {
    const fs::path contents = bundle / "Contents";
    return (fs::is_directory(fs::symlink_status(contents)) ? contents : bundle) / "_CodeSignature";
}

void sign(const fs::path &bundle, const Crypto::Identity &identity, const SignOptions &options) {
    if (!fs::is_directory(bundle))
        throw Failure("No such file or directory");
    const fs::path seal = sealFolder(bundle);
    // Without following links, even a dangling symlink in the signature's place counts as a
    // signature.
    if (fs::exists(fs::symlink_status(seal / signatureName)) && !options.force)
        throw Failure("is already signed");
    if (options.deep) {
        auto nested = scan(bundle).nestedBundles;
        // Inside out: an outer bundle's manifest covers its inner bundles' finished seals.
        std::sort(nested.begin(), nested.end(), [](const fs::path &a, const fs::path &b) {
            // More path components means deeper, so Contents/Frameworks/X.framework/Y.xpc is
            // signed before X.framework.
            return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
        });
        // The scan has already found bundles at every depth, so the inner calls are not deep
        // themselves. Each takes its own default identifier, and without force an inner bundle
        // that is already signed stops the whole run.
        for (const auto &inner : nested)
            sign(inner, identity, {std::nullopt, options.force, false});
    }
    std::error_code error;
    // The old signature and ticket belong to the old manifest. Once they are gone, a failure
    // further on leaves a bundle that verify reports as not signed.
    for (const char *name : {manifestName, signatureName, ticketName})
        fs::remove(seal / name, error);
    fs::create_directories(seal, error);
    if (error)
        throw Failure(error.message());
    // This scan must come after the nested signing, which rewrites seal files whose hashes go into
    // this manifest.
    const std::string manifest =
        manifestText(options.identifier.value_or(defaultIdentifier(bundle)), scan(bundle));
    write(seal / manifestName, manifest);
    try {
        write(seal / signatureName, Crypto::signDetached(manifest, identity));
    } catch (const Crypto::Failure &failure) {
        throw Failure(failure.what());
    }
}

Signer verify(const fs::path &bundle, const SessionTrust &trust, bool strict, bool deep) {
    if (!fs::is_directory(bundle))
        throw Failure("No such file or directory");
    const fs::path seal = sealFolder(bundle);
    if (!isRegularFile(seal / manifestName) || !isRegularFile(seal / signatureName))
        throw Failure("code object is not signed at all");
    const std::string manifestBytes = readSealFile(seal / manifestName, maxManifestBytes);
    const std::string signature = readSealFile(seal / signatureName, maxSignatureBytes);
    Crypto::Certificates chain;
    try {
        // The signature covers the manifest's exact bytes, so it is checked on the text as read,
        // before any parsing.
        chain = Crypto::verifyDetached(signature, manifestBytes, trust.anchors, trust.intermediates);
    } catch (const Crypto::Failure &failure) {
        throw Failure(std::string("invalid signature: ") + failure.what());
    }
    requireDeveloperChain(chain, trust);
    const Manifest manifest = parseManifest(manifestBytes);
    const Scan disk = scan(bundle);
    checkEntries(bundle, manifest, disk, strict);
    // Each nested bundle must pass the same checks with its own seal and signer. Its failure is
    // wrapped with its path, so a deep one names the bundles that lead to it.
    if (deep) {
        for (const auto &inner : disk.nestedBundles) {
            try {
                verify(inner, trust, strict, true);
            } catch (const Failure &failure) {
                throw Failure(std::string(sealedResourceInvalid) + "\nIn subcomponent: " + inner.string() +
                              ": " + failure.what());
            }
        }
    }
    // The leaf certificate is moved out, so the chain must not be used after this.
    return {std::move(chain.front()), manifest.identifier};
}

} // namespace SimDesktop::UpdateTools::BundleSeal

#pragma once

#include "SimDesktop/UpdateTools/Crypto.h"
#include "SimDesktop/UpdateTools/SessionTrust.h"

#include <filesystem>
#include <optional>
#include <string>

namespace SimDesktop::UpdateTools {

// The signature of a bundle. Its seal folder (Contents/_CodeSignature, or _CodeSignature in a
// bundle without Contents) holds:
//   CodeResources       the manifest: every file's SHA-256 and every symlink's target, by path
//                       below the bundle, and the signing identifier (JSON)
//   CodeSignature       a detached CMS signature over the manifest's bytes
//   NotarizationTicket  optional, stapled later (see Notarization)
// Nested bundles are files of the outer manifest like any other; `deep` also checks their own
// signatures.
namespace BundleSeal {

inline constexpr const char *manifestName = "CodeResources";
inline constexpr const char *signatureName = "CodeSignature";
inline constexpr const char *ticketName = "NotarizationTicket";

// Why a bundle failed; the message is what codesign prints after the bundle's path.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::filesystem::path sealFolder(const std::filesystem::path &bundle);

struct SignOptions {
    std::optional<std::string> identifier; // default: CFBundleIdentifier, else the bundle's name
    bool force = false;                    // replace an existing signature
    bool deep = false;                     // sign nested bundles first
};
void sign(const std::filesystem::path &bundle, const Crypto::Identity &identity, const SignOptions &options);

struct Signer {
    Crypto::Certificate leaf;
    std::string identifier;
};
// `strict` refuses files the manifest does not list and symlinks that lead out of the bundle.
Signer verify(const std::filesystem::path &bundle, const SessionTrust &trust, bool strict, bool deep);

} // namespace BundleSeal

} // namespace SimDesktop::UpdateTools

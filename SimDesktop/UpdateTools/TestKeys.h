#pragma once

#include <filesystem>
#include <string>

namespace SimDesktop::UpdateTools {

// Keys and certificates made at test time for the signing tools; no private key is ever part
// of the source tree. EC P-256 throughout, so making them is quick.
//
// An authority folder holds identity files (private key followed by the certificate chain):
//   root.pem             the simulated vendor root (self-signed)
//   developer-id-ca.pem  the Developer-ID-like CA, issued by the root
//   notary.pem           the notary service certificate, issued by the root
//   developer-<team>.pem a developer's leaf, issued by the CA; chain leaf, CA
namespace TestKeys {

// The extension that marks a Developer ID application certificate.
inline constexpr const char *developerIdMarker = "1.2.840.113635.100.6.1.13";

void createAuthority(const std::filesystem::path &folder);

struct DeveloperOptions {
    std::string team;               // subject OU
    std::string name = "Developer"; // subject CN is "Developer ID Application: <name> (<team>)"
    bool developerIdMarker = true;  // false makes a leaf the requirement must refuse
    // Leaves the code-signing policy must refuse: one for servers, one the root issued itself.
    bool serverUsage = false;
    bool issuedByRoot = false;
};
// Returns the identity file made in the authority folder.
std::filesystem::path createDeveloper(const std::filesystem::path &authority,
                                      const DeveloperOptions &options);

// Copies the certificates (never the keys) a session trusts into its root, at `anchorsFolder`.
void installAnchors(const std::filesystem::path &authority, const std::filesystem::path &sessionRoot);

// Staples a notarisation ticket to a signed bundle with the authority's notary key.
void notarize(const std::filesystem::path &authority, const std::filesystem::path &bundle);

} // namespace TestKeys

} // namespace SimDesktop::UpdateTools

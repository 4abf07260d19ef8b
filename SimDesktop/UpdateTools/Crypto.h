#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace SimDesktop::UpdateTools {

// The OpenSSL pieces the signing tools share: keys and certificates with owners, PEM files,
// digests and detached CMS signatures.
namespace Crypto {

// A failed check or a broken input; the message names the reason.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;
using Certificates = std::vector<Certificate>;

// A private key with its certificate chain, leaf first, as one PEM file holds them.
struct Identity {
    Key key;
    Certificates chain;
};

Identity readIdentity(const std::filesystem::path &pem);
// Every certificate of a PEM file (none is an error).
Certificates readCertificates(const std::filesystem::path &pem);
// Writes the key (when given) and the certificates as PEM, readable by the owner only.
void writePem(const std::filesystem::path &path, const EVP_PKEY *key, const Certificates &chain);

std::string sha256(std::string_view bytes);    // 32 raw bytes
std::string sha256Hex(std::string_view bytes); // 64 lower-case digits
std::string sha256HexOfFile(const std::filesystem::path &path);

// A detached CMS signature (DER) over `content` by `identity`, carrying its whole chain.
std::string signDetached(std::string_view content, const Identity &identity);

// Verifies a detached CMS signature (exactly one DER object, nothing after it) over `content`,
// and its signer's chain to one of `anchors` through `intermediates` only. Returns the chain,
// signer first, anchor last; what the chain must look like is the caller's policy.
Certificates verifyDetached(std::string_view signature, std::string_view content, const Certificates &anchors,
                            const Certificates &intermediates);

Certificate copy(const X509 *certificate);
// The first subject entry of a kind ("OU", "CN"), "" when there is none.
std::string subjectEntry(const X509 *certificate, const char *field);
bool hasExtension(const X509 *certificate, const std::string &oid);
// Whether the certificate names code signing among its extended usages (a certificate without
// the extension names none).
bool hasCodeSigningUsage(X509 *certificate);
bool contains(const Certificates &certificates, const X509 *certificate);

} // namespace Crypto

} // namespace SimDesktop::UpdateTools

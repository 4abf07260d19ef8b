/*
 * Builds a small certificate hierarchy and writes it to PEM files that the signing tools can work
 * with. `createAuthority` has to run first, because the other public functions read the identities
 * it leaves in the authority folder. Each certificate goes through `issue`, where a role picks the
 * key usages and the issuer's key signs the result. Identity files put their own certificate first
 * in the chain, and later steps rely on this by taking the front entry as the issuer or as the
 * anchor to install. Failures are thrown as `Crypto::Failure`.
 */
#include "SimDesktop/UpdateTools/TestKeys.h"

#include "SimDesktop/UpdateTools/Crypto.h"
#include "SimDesktop/UpdateTools/Notarization.h"
#include "SimDesktop/UpdateTools/SessionTrust.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace SimDesktop::UpdateTools::TestKeys {

namespace {

namespace fs = std::filesystem;

using Crypto::Certificate;
using Crypto::Failure;
using Crypto::Key;

struct Subject {
    std::string commonName;
    std::string organizationalUnit; // empty: none
};

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        throw Failure("cannot make an EC key");
    return key;
}

// The context names both certificates because some values are computed from them: "hash" comes
// from the subject's public key and "keyid:always" from the issuer's key identifier.
// `X509_add_ext` stores a copy, so the extension made here is still ours to free.
void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        throw Failure(std::string("cannot add the extension ") + value);
    X509_EXTENSION_free(extension);
}

// The extension's content is just an ASN.1 NULL (tag 05, length 00), since `spctl` asks only
// whether the marker is present. The 1 passed to `OBJ_txt2obj` accepts the dotted number form
// alone, not object names.
void addMarker(X509 *certificate) {
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(developerIdMarker, 1),
                                                                     ASN1_OBJECT_free);
    std::unique_ptr<ASN1_OCTET_STRING, decltype(&ASN1_OCTET_STRING_free)> value(ASN1_OCTET_STRING_new(),
                                                                                ASN1_OCTET_STRING_free);
    const unsigned char asn1Null[] = {0x05, 0x00};
    ASN1_OCTET_STRING_set(value.get(), asn1Null, sizeof asn1Null);
    // Not critical: a verifier that does not know the marker must still accept the chain.
    X509_EXTENSION *extension = X509_EXTENSION_create_by_OBJ(nullptr, object.get(), 0, value.get());
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        throw Failure("cannot add the Developer ID marker");
    X509_EXTENSION_free(extension);
}

enum class Role { Root, Authority, CodeSigning, Server, Notary };

// Issued by `issuer` (self-signed when null) with `issuerKey`.
Certificate issue(const Subject &subject, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey, Role role,
                  bool marker = false) {
    Certificate certificate(X509_new());
    X509 *c = certificate.get();
    // X.509 versions count from zero, so 2 means v3, the version that allows extensions.
    X509_set_version(c, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit set, DER would need a leading zero byte to keep the number positive, making
    // it 17 bytes. Clearing the bit keeps the serial within 16.
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(c));
    // Starting a day in the past lets a verifier whose clock runs somewhat behind accept a fresh
    // certificate. The end is ten years of 365 days from now.
    X509_gmtime_adj(X509_getm_notBefore(c), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 10L * 365 * 24 * 3600);
    X509_NAME *name = X509_get_subject_name(c);
    const auto add = [&](const char *field, const std::string &value) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(value.c_str()), -1, -1, 0);
    };
    add("CN", subject.commonName);
    if (!subject.organizationalUnit.empty())
        add("OU", subject.organizationalUnit);
    add("O", "Simulated Desktop Test Keys");
    add("C", "US");
    // A self-signed certificate uses its own subject as issuer, so all the name entries must have
    // been added before this line.
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(c, key);
    X509 *signer = issuer ? issuer : c;
    const bool isAuthority = role == Role::Root || role == Role::Authority;
    addExtension(c, signer, NID_basic_constraints, isAuthority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(c, signer, NID_key_usage,
                 isAuthority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // "keyid:always" below fails unless the issuer has a subject key identifier, so authorities
    // need this one as much as leaves do.
    addExtension(c, signer, NID_subject_key_identifier, "hash");
    if (issuer)
        addExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    // Only these two roles get an extended key usage. A `Server` leaf differs from a `CodeSigning`
    // one just here, which is what makes it unfit for signing code.
    if (role == Role::CodeSigning)
        addExtension(c, signer, NID_ext_key_usage, "critical,codeSigning");
    if (role == Role::Server)
        addExtension(c, signer, NID_ext_key_usage, "serverAuth");
    if (marker)
        addMarker(c);
    // Must come last, because the signature covers every field and extension set above.
    // `X509_sign` returns the signature's size, so zero or less means failure.
    if (X509_sign(c, issuerKey, EVP_sha256()) <= 0)
        throw Failure("cannot sign the certificate for " + subject.commonName);
    return certificate;
}

// Copies each certificate, so the chain does not depend on the lifetime of the originals and the
// caller keeps its own.
Crypto::Certificates chainOf(std::initializer_list<const X509 *> certificates) {
    Crypto::Certificates chain;
    for (const X509 *certificate : certificates)
        chain.push_back(Crypto::copy(certificate));
    return chain;
}

} // namespace

void createAuthority(const fs::path &folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Failure(folder.string() + ": " + error.message());
    const Key rootKey = newKey();
    const Certificate root =
        issue({"Simulated Root CA", {}}, rootKey.get(), nullptr, rootKey.get(), Role::Root);
    const Key caKey = newKey();
    const Certificate ca =
        issue({"Developer ID Certification Authority", "Simulated Certification Authority"}, caKey.get(),
              root.get(), rootKey.get(), Role::Authority);
    const Key notaryKey = newKey();
    const Certificate notary = issue({"Simulated Notary Service", "Notarization"}, notaryKey.get(),
                                     root.get(), rootKey.get(), Role::Notary);
    // The order inside each chain matters: the identity's own certificate comes first, its issuer
    // after it.
    Crypto::writePem(folder / "root.pem", rootKey.get(), chainOf({root.get()}));
    Crypto::writePem(folder / "developer-id-ca.pem", caKey.get(), chainOf({ca.get(), root.get()}));
    Crypto::writePem(folder / "notary.pem", notaryKey.get(), chainOf({notary.get(), root.get()}));
}

fs::path createDeveloper(const fs::path &authority, const DeveloperOptions &options) {
    // The team becomes part of a file name below, so a path separator in it could place the file
    // outside the authority folder.
    if (options.team.empty() || options.team.find_first_of("/\\") != std::string::npos)
        throw Failure("a team identifier is needed");
    // Choosing the root's file here changes both the issuer name and the signing key, which gives
    // a leaf with no intermediate above it.
    const Crypto::Identity issuer =
        Crypto::readIdentity(authority / (options.issuedByRoot ? "root.pem" : "developer-id-ca.pem"));
    const Key key = newKey();
    const Certificate leaf =
        issue({"Developer ID Application: " + options.name + " (" + options.team + ")", options.team},
              key.get(), issuer.chain.front().get(), issuer.key.get(),
              options.serverUsage ? Role::Server : Role::CodeSigning, options.developerIdMarker);
    // The name depends on the team alone: team "ABC" gives developer-ABC.pem, so two developers of
    // one team share a path.
    const fs::path path = authority / ("developer-" + options.team + ".pem");
    Crypto::writePem(path, key.get(), chainOf({leaf.get(), issuer.chain.front().get()}));
    return path;
}

void installAnchors(const fs::path &authority, const fs::path &sessionRoot) {
    const fs::path folder = SessionTrust::folder(sessionRoot);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Failure(folder.string() + ": " + error.message());
    // Sets mode 0755 explicitly, so a loose umask cannot leave the folder writable by others,
    // which `SessionTrust::load` refuses.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // The null key leaves the private key out of the installed file. Only the front certificate is
    // kept, so developer-id-ca.pem holds the CA here without the root that follows it in the
    // authority folder.
    for (const char *name : {"root.pem", "developer-id-ca.pem", "notary.pem"})
        Crypto::writePem(folder / name, nullptr,
                         chainOf({Crypto::readIdentity(authority / name).chain.front().get()}));
}

void notarize(const fs::path &authority, const fs::path &bundle) {
    Notarization::staple(bundle, Crypto::readIdentity(authority / "notary.pem"));
}

} // namespace SimDesktop::UpdateTools::TestKeys

/*
 * Wraps the OpenSSL calls behind the signing tools: reading and writing PEM keys and certificates,
 * SHA-256 digests, and making and checking detached CMS signatures. Checking runs in layers, and
 * `verifyDetached` sets their order: `readSignature` settles the encoding, CMS_verify the
 * signature over the content, the next checks tie the signer's name and algorithm to its
 * certificate, and `verifiedChain` builds the path to an anchor. Only then can carried
 * certificates be compared with that chain. Errors surface as Failure, often with text from
 * OpenSSL's per-thread error queue, which `verifyDetached` clears of stale entries first.
 */
#include "SimDesktop/UpdateTools/Crypto.h"

#include "Base/Error.h"
#include "Base/Files.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace SimDesktop::UpdateTools::Crypto {

namespace {

constexpr std::uint64_t maxPemBytes = 1 << 20;

struct BioDeleter {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;
struct CmsDeleter {
    void operator()(CMS_ContentInfo *cms) const { CMS_ContentInfo_free(cms); }
};
struct StoreDeleter {
    void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};
// Frees the stack but not the certificates in it, which stay with their owners.
struct StackDeleter {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using Stack = std::unique_ptr<STACK_OF(X509), StackDeleter>;

// The reason OpenSSL gave, and its queue cleared for the next call.
std::string openSslReason() {
    std::string reason;
    unsigned long code;
    // The queue gives its oldest entry first, and that one is kept; the rest are read only to
    // empty it.
    while ((code = ERR_get_error()) != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        if (reason.empty())
            reason = text;
    }
    return reason.empty() ? "unknown OpenSSL error" : reason;
}

// The BIO reads `bytes` in place without copying, so they must outlive it.
Bio memoryBio(std::string_view bytes) {
    Bio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio)
        throw Failure(openSslReason());
    return bio;
}

// Rethrows file errors as Failure, so callers such as CodeSign's `sign` need to catch one type.
std::string readFile(const std::filesystem::path &path) {
    try {
        return Base::Files::readAll(path, maxPemBytes);
    } catch (const Base::Error &error) {
        throw Failure(path.string() + ": " + error.description());
    }
}

// Adds no references: the stack borrows the certificates and must not be used once `certificates`
// is gone.
Stack stackOf(const Certificates &certificates) {
    Stack stack(sk_X509_new_null());
    for (const auto &certificate : certificates)
        sk_X509_push(stack.get(), certificate.get());
    return stack;
}

} // namespace

Certificates readCertificates(const std::filesystem::path &pem) {
    const std::string text = readFile(pem);
    Bio bio = memoryBio(text);
    Certificates certificates;
    // The reader skips PEM blocks of other kinds, so a private key in the same file does no harm,
    // and returns null once no certificate is left.
    while (X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certificates.emplace_back(certificate);
    ERR_clear_error(); // the end of the file reads as an error
    if (certificates.empty())
        throw Failure(pem.string() + ": holds no certificate");
    return certificates;
}

Identity readIdentity(const std::filesystem::path &pem) {
    const std::string text = readFile(pem);
    Bio bio = memoryBio(text);
    Identity identity;
    // Key and certificates are read in separate passes from the start of the file, so the key may
    // stand before or after them.
    identity.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!identity.key)
        throw Failure(pem.string() + ": holds no private key");
    identity.chain = readCertificates(pem);
    // `readCertificates` throws rather than return an empty list, so `front` exists. Signing pairs
    // this first certificate with the key, so a file that lists another certificate first is
    // refused on reading.
    if (X509_check_private_key(identity.chain.front().get(), identity.key.get()) != 1)
        throw Failure(pem.string() + ": the key does not belong to the first certificate");
    return identity;
}

void writePem(const std::filesystem::path &path, const EVP_PKEY *key, const Certificates &chain) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (key && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw Failure(openSslReason());
    for (const auto &certificate : chain)
        if (PEM_write_bio_X509(bio.get(), certificate.get()) != 1)
            throw Failure(openSslReason());
    char *data = nullptr;
    // `data` points into the BIO's own buffer, so `bio` has to live until the file is written.
    const long size = BIO_get_mem_data(bio.get(), &data);
    try {
        Base::Files::writeAtomically(path, std::string_view(data, static_cast<std::size_t>(size)),
                                     key ? 0600 : 0644);
    } catch (const Base::Error &error) {
        throw Failure(path.string() + ": " + error.description());
    }
}

std::string sha256(std::string_view bytes) {
    unsigned char digest[32];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw Failure(openSslReason());
    return std::string(reinterpret_cast<const char *>(digest), size);
}

namespace {

std::string hex(std::string_view raw) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned bytes keep the shift from going negative: 0xa7 gives digits[10] and digits[7],
    // "a7".
    for (const unsigned char byte : raw) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    return hex(sha256(bytes));
}

// Hashes in pieces of up to 64 KiB, so memory use does not grow with the file. O_NOFOLLOW makes
// the open fail when the path itself is a symlink, so a link's target is not hashed in its place.
std::string sha256HexOfFile(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw Failure(path.string() + ": cannot be read");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // The loop ends with 0 at the end of the file and a negative value on an error; without this
    // test a partly read file would yield a digest.
    if (n < 0)
        throw Failure(path.string() + ": cannot be read");
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest, &size);
    return hex(std::string_view(reinterpret_cast<const char *>(digest), size));
}

std::string signDetached(std::string_view content, const Identity &identity) {
    Bio data = memoryBio(content);
    Certificates extra;
    // Starts at 1 because CMS_sign adds the signing certificate itself.
    for (std::size_t i = 1; i < identity.chain.size(); ++i)
        extra.push_back(copy(identity.chain[i].get()));
    Stack chain = stackOf(extra);
    // CMS_DETACHED leaves the content out of the result. CMS_BINARY signs the bytes as they are,
    // without converting line ends, and `verifyDetached` has to pass it too. CMS_NOSMIMECAP omits
    // the list of S/MIME capabilities.
    std::unique_ptr<CMS_ContentInfo, CmsDeleter> cms(CMS_sign(identity.chain.front().get(),
                                                              identity.key.get(), chain.get(), data.get(),
                                                              CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP));
    if (!cms)
        throw Failure(openSslReason());
    Bio out(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw Failure(openSslReason());
    char *bytes = nullptr;
    const long size = BIO_get_mem_data(out.get(), &bytes);
    return std::string(bytes, static_cast<std::size_t>(size));
}

namespace {

// One DER element: its tag, its whole encoding and its contents.
struct Element {
    unsigned char tag = 0;
    std::string_view whole;
    std::string_view contents;
};

// Reads the element at the front of `rest` and moves past it (definite lengths only: the caller
// has already checked that the bytes are in their one DER encoding).
Element next(std::string_view &rest) {
    if (rest.size() < 2)
        throw Failure("the signature is cut short");
    Element e;
    e.tag = static_cast<unsigned char>(rest[0]);
    std::size_t length = static_cast<unsigned char>(rest[1]);
    std::size_t header = 2;
    // Long form: the low seven bits tell how many length bytes follow. With 82 01 2c, two bytes
    // give 0x012c, so 300 bytes of contents follow a header of 4, and `whole` spans 304.
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7f;
        // A count of 0 is the indefinite form; the limit of 4 keeps the value within 32 bits.
        if (bytes == 0 || bytes > 4 || rest.size() < 2 + bytes)
            throw Failure("the signature is cut short");
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(rest[2 + i]);
        header += bytes;
    }
    // `rest` is known to hold the header, so the subtraction cannot wrap, whereas adding a huge
    // length to the header could.
    if (rest.size() - header < length)
        throw Failure("the signature is cut short");
    e.whole = rest.substr(0, header + length);
    e.contents = rest.substr(header, length);
    rest.remove_prefix(header + length);
    return e;
}

// The parts of a signed-data signature that its signer's signature does not cover are checked
// for the one value a signature of ours has, so no byte of it can change unnoticed: both version
// numbers are 1 and the only digest algorithm listed is the signer's.
void requireUncoveredParts(std::string_view signature) {
    constexpr std::string_view versionOne("\x02\x01\x01", 3);
    std::string_view rest = signature;
    std::string_view contentInfo = next(rest).contents;
    next(contentInfo); // the content type, read by the parser
    std::string_view explicitContent = next(contentInfo).contents;
    std::string_view signedData = next(explicitContent).contents;
    // Each call moves past one element, so these calls have to follow the order of SignedData's
    // fields, including those whose result is dropped.
    const Element version = next(signedData);
    const Element digests = next(signedData);
    next(signedData); // the encapsulated content's type, checked by the caller
    Element item = next(signedData);
    while (item.tag == 0xa0 || item.tag == 0xa1) // certificates, revocation lists
        item = next(signedData);
    std::string_view signerInfos = item.contents;
    std::string_view signerInfo = next(signerInfos).contents;
    const Element signerVersion = next(signerInfo);
    next(signerInfo); // the signer's identifier
    const Element signerDigest = next(signerInfo);
    std::string_view listed = digests.contents;
    const Element onlyDigest = next(listed);
    // `listed` is empty here only if the set held a single algorithm. Comparing whole encodings
    // covers its parameters as well as its name.
    if (version.whole != versionOne || signerVersion.whole != versionOne || !listed.empty() ||
        onlyDigest.whole != signerDigest.whole)
        throw Failure("the signature holds parts its signer did not sign");
}

std::unique_ptr<CMS_ContentInfo, CmsDeleter> readSignature(std::string_view signature) {
    const auto *begin = reinterpret_cast<const unsigned char *>(signature.data());
    const unsigned char *end = begin;
    std::unique_ptr<CMS_ContentInfo, CmsDeleter> cms(
        d2i_CMS_ContentInfo(nullptr, &end, static_cast<long>(signature.size())));
    if (!cms)
        throw Failure("the signature cannot be read (" + openSslReason() + ")");
    // Bytes nobody signed or checked have no place in a seal.
    if (end != begin + signature.size())
        throw Failure("the signature is followed by other bytes");
    // The bytes read are the signature itself: another encoding of the same values (lengths,
    // order, constructed strings) is refused, so what is checked is exactly what was read.
    unsigned char *encoded = nullptr;
    const int size = i2d_CMS_ContentInfo(cms.get(), &encoded);
    // A failed encoding returns a negative size, so the comparison stops there and does not read
    // the null `encoded`.
    const bool same = size == static_cast<int>(signature.size()) &&
                      std::equal(signature.begin(), signature.end(), reinterpret_cast<const char *>(encoded));
    OPENSSL_free(encoded);
    if (!same)
        throw Failure("the signature is not in its one encoding");
    if (CMS_is_detached(cms.get()) != 1)
        throw Failure("the signature carries content");
    if (OBJ_obj2nid(CMS_get0_eContentType(cms.get())) != NID_pkcs7_data)
        throw Failure("the signature is over another kind of content");
    requireUncoveredParts(signature);
    return cms;
}

std::string derOf(const X509_NAME *name) {
    unsigned char *bytes = nullptr;
    const int size = i2d_X509_NAME(name, &bytes);
    std::string der =
        size > 0 ? std::string(reinterpret_cast<char *>(bytes), static_cast<std::size_t>(size)) : "";
    OPENSSL_free(bytes);
    return der;
}

// The verifier takes the algorithm from the key and the digest, not from the algorithm the
// signature names (a field its signer's signature does not cover): that name must be the one for
// them, without parameters.
void requireSignatureAlgorithm(CMS_SignerInfo *info) {
    EVP_PKEY *key = nullptr;
    X509 *signer = nullptr;
    X509_ALGOR *digest = nullptr;
    X509_ALGOR *signature = nullptr;
    CMS_SignerInfo_get0_algs(info, &key, &signer, &digest, &signature);
    int expected = NID_undef;
    // Looks up the signature algorithm for the pair: SHA-256 with an EC key gives
    // ecdsa-with-SHA256.
    if (!key || !digest || !signature ||
        OBJ_find_sigid_by_algs(&expected, OBJ_obj2nid(digest->algorithm), EVP_PKEY_get_base_id(key)) != 1)
        throw Failure("the signature's algorithm cannot be told");
    const ASN1_OBJECT *named = nullptr;
    int parameterType = V_ASN1_UNDEF;
    X509_ALGOR_get0(&named, &parameterType, nullptr, signature);
    // V_ASN1_UNDEF stands for absent parameters, so an explicit NULL is refused as well.
    if (OBJ_obj2nid(named) != expected || parameterType != V_ASN1_UNDEF)
        throw Failure("the signature names another algorithm than it was made with");
}

// Anchors alone go into the trust store. Intermediates are offered as untrusted: they may link the
// signer to an anchor but cannot end a chain.
Certificates verifiedChain(X509 *signer, const Certificates &anchors, const Certificates &intermediates) {
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    for (const auto &anchor : anchors)
        X509_STORE_add_cert(store.get(), anchor.get());
    Stack untrusted = stackOf(intermediates);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), signer, untrusted.get()) != 1)
        throw Failure(openSslReason());
    if (X509_verify_cert(context.get()) != 1)
        throw Failure(std::string("the signer is not trusted (") +
                      X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())) + ")");
    Certificates chain;
    const STACK_OF(X509) *built = X509_STORE_CTX_get0_chain(context.get());
    // The built chain belongs to `context`, which is freed on return, so the result takes
    // references of its own.
    for (int i = 0; i < sk_X509_num(built); ++i)
        chain.push_back(copy(sk_X509_value(built, i)));
    return chain;
}

} // namespace

Certificates verifyDetached(std::string_view signature, std::string_view content, const Certificates &anchors,
                            const Certificates &intermediates) {
    ERR_clear_error();
    const auto cms = readSignature(signature);
    Bio data = memoryBio(content);
    // The signer's chain is checked below, against the caller's certificates only.
    if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        throw Failure("the signature does not match (" + openSslReason() + ")");
    // CMS_verify has to come first, as it is what matches signers to certificates. The returned
    // stack is ours, the certificates in it are not.
    Stack signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        throw Failure("the signature must have exactly one signer");
    CMS_SignerInfo *info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    if (CMS_unsigned_get_attr_count(info) > 0)
        throw Failure("the signature holds attributes its signer did not sign");
    // The signer is found by comparing names the lenient way (case and spaces ignored); the name
    // the signature gives must be the certificate's own bytes.
    ASN1_OCTET_STRING *keyId = nullptr;
    X509_NAME *issuer = nullptr;
    ASN1_INTEGER *serial = nullptr;
    // A signer given by key identifier leaves `issuer` null and is refused.
    if (CMS_SignerInfo_get0_signer_id(info, &keyId, &issuer, &serial) != 1 || !issuer ||
        derOf(issuer) != derOf(X509_get_issuer_name(sk_X509_value(signers.get(), 0))))
        throw Failure("the signature names its signer otherwise than the certificate does");
    requireSignatureAlgorithm(info);
    Certificates chain = verifiedChain(sk_X509_value(signers.get(), 0), anchors, intermediates);
    // What the signature carries besides its signer is not used to trust it; a carried copy that
    // differs from the chain is bytes nobody vouches for.
    const auto carried = [](STACK_OF(X509) * certificates) {
        Certificates owned;
        // CMS_get1_certs hands over a reference to each certificate, which `owned` takes, so only
        // the stack itself is freed. With no certificates the loop does not run, whether the stack
        // is null or empty.
        for (int i = 0; i < sk_X509_num(certificates); ++i)
            owned.emplace_back(sk_X509_value(certificates, i));
        sk_X509_free(certificates);
        return owned;
    }(CMS_get1_certs(cms.get()));
    for (const auto &certificate : carried)
        if (!contains(chain, certificate.get()))
            throw Failure("the signature carries a certificate outside its chain");
    if (STACK_OF(X509_CRL) *crls = CMS_get1_crls(cms.get())) {
        // Counted before the lists are freed, and freed before the throw, so neither path leaks
        // them.
        const int count = sk_X509_CRL_num(crls);
        sk_X509_CRL_pop_free(crls, X509_CRL_free);
        if (count > 0)
            throw Failure("the signature carries revocation lists");
    }
    return chain;
}

// Adds a reference instead of duplicating: both owners share one X509 object, and each deleter
// drops one reference. The cast is needed because counting changes the object.
Certificate copy(const X509 *certificate) {
    X509 *mutableCertificate = const_cast<X509 *>(certificate);
    X509_up_ref(mutableCertificate);
    return Certificate(mutableCertificate);
}

std::string subjectEntry(const X509 *certificate, const char *field) {
    const X509_NAME *name = X509_get_subject_name(certificate);
    const int nid = OBJ_txt2nid(field);
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    const ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    // Converts from whatever string type the certificate uses, so callers compare UTF-8 text.
    const int size = ASN1_STRING_to_UTF8(&utf8, value);
    if (size < 0)
        return {};
    std::string text(reinterpret_cast<char *>(utf8), static_cast<std::size_t>(size));
    OPENSSL_free(utf8);
    return text;
}

bool hasCodeSigningUsage(X509 *certificate) {
    // The flag must be tested first: without the extension, X509_get_extended_key_usage returns
    // all bits set and the second test would pass.
    return (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) &&
           (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN);
}

bool contains(const Certificates &certificates, const X509 *certificate) {
    // X509_cmp compares the certificates' contents, so separate copies of one certificate match.
    return std::any_of(certificates.begin(), certificates.end(),
                       [&](const auto &candidate) { return X509_cmp(candidate.get(), certificate) == 0; });
}

bool hasExtension(const X509 *certificate, const std::string &oid) {
    // The 1 admits dotted numeric identifiers only, not names; text that does not parse gives null
    // and so false.
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(oid.c_str(), 1),
                                                                     ASN1_OBJECT_free);
    return object && X509_get_ext_by_OBJ(certificate, object.get(), -1) >= 0;
}

} // namespace SimDesktop::UpdateTools::Crypto

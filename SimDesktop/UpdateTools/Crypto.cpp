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
struct StackDeleter {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using Stack = std::unique_ptr<STACK_OF(X509), StackDeleter>;

// The reason OpenSSL gave, and its queue cleared for the next call.
std::string openSslReason() {
    std::string reason;
    unsigned long code;
    while ((code = ERR_get_error()) != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        if (reason.empty())
            reason = text;
    }
    return reason.empty() ? "unknown OpenSSL error" : reason;
}

Bio memoryBio(std::string_view bytes) {
    Bio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio)
        throw Failure(openSslReason());
    return bio;
}

std::string readFile(const std::filesystem::path &path) {
    try {
        return Base::Files::readAll(path, maxPemBytes);
    } catch (const Base::Error &error) {
        throw Failure(path.string() + ": " + error.description());
    }
}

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
    identity.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!identity.key)
        throw Failure(pem.string() + ": holds no private key");
    identity.chain = readCertificates(pem);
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
    for (std::size_t i = 1; i < identity.chain.size(); ++i)
        extra.push_back(copy(identity.chain[i].get()));
    Stack chain = stackOf(extra);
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
    return cms;
}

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
    Stack signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        throw Failure("the signature must have exactly one signer");
    return verifiedChain(sk_X509_value(signers.get(), 0), anchors, intermediates);
}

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
    const int size = ASN1_STRING_to_UTF8(&utf8, value);
    if (size < 0)
        return {};
    std::string text(reinterpret_cast<char *>(utf8), static_cast<std::size_t>(size));
    OPENSSL_free(utf8);
    return text;
}

bool hasCodeSigningUsage(X509 *certificate) {
    return (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) &&
           (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN);
}

bool contains(const Certificates &certificates, const X509 *certificate) {
    return std::any_of(certificates.begin(), certificates.end(),
                       [&](const auto &candidate) { return X509_cmp(candidate.get(), certificate) == 0; });
}

bool hasExtension(const X509 *certificate, const std::string &oid) {
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(oid.c_str(), 1),
                                                                     ASN1_OBJECT_free);
    return object && X509_get_ext_by_OBJ(certificate, object.get(), -1) >= 0;
}

} // namespace SimDesktop::UpdateTools::Crypto

/*
 * Attaches a notary's signature to a bundle and checks it later. Both directions start from the
 * SHA-256 of the bundle's signature file: `staple` signs that digest and stores the result in the
 * seal folder, and `verify` computes it afresh and tests the stored ticket against it. The bundle
 * must therefore be signed before it is stapled.
 */
#include "SimDesktop/UpdateTools/Notarization.h"

#include "SimDesktop/UpdateTools/BundleSeal.h"

#include "Base/Error.h"
#include "Base/Files.h"

#include <sys/stat.h>

namespace SimDesktop::UpdateTools::Notarization {

namespace {

std::string readRegular(const std::filesystem::path &path, const char *missing) {
    struct stat info {};
    // lstat does not follow links, so a symlink or folder in place of the file is reported with
    // the same message as a missing one.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Crypto::Failure(missing);
    try {
        return Base::Files::readAll(path, 1 << 20);
    } catch (const Base::Error &error) {
        throw Crypto::Failure(error.description());
    }
}

std::string signatureDigest(const std::filesystem::path &bundle) {
    return Crypto::sha256(readRegular(BundleSeal::sealFolder(bundle) / BundleSeal::signatureName,
                                      "code object is not signed at all"));
}

} // namespace

void staple(const std::filesystem::path &bundle, const Crypto::Identity &notary) {
    const std::string ticket = Crypto::signDetached(signatureDigest(bundle), notary);
    try {
        Base::Files::writeAtomically(BundleSeal::sealFolder(bundle) / BundleSeal::ticketName, ticket);
    } catch (const Base::Error &error) {
        throw Crypto::Failure(error.description());
    }
}

void verify(const std::filesystem::path &bundle, const SessionTrust &trust) {
    const std::string digest = signatureDigest(bundle);
    const std::string ticket = readRegular(BundleSeal::sealFolder(bundle) / BundleSeal::ticketName,
                                           "no notarization ticket is stapled");
    const auto chain = Crypto::verifyDetached(ticket, digest, trust.anchors, {});
    // A chain that leads to the session's anchors is not enough, since other signers may share
    // those anchors; the signing certificate must itself be among the notaries.
    if (!Crypto::contains(trust.notaries, chain.front().get()))
        throw Crypto::Failure("the ticket is not signed by the notary service");
}

} // namespace SimDesktop::UpdateTools::Notarization

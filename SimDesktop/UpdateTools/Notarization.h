#pragma once

#include "SimDesktop/UpdateTools/Crypto.h"
#include "SimDesktop/UpdateTools/SessionTrust.h"

#include <filesystem>

namespace SimDesktop::UpdateTools {

// A stapled notarisation ticket: a detached CMS signature by the notary service over the
// SHA-256 of the bundle's code signature, kept as BundleSeal::ticketName in the seal folder.
// Re-signing the bundle removes it, so a ticket always speaks for the signature beside it.
namespace Notarization {

void staple(const std::filesystem::path &bundle, const Crypto::Identity &notary);

// Throws `Crypto::Failure` when there is no ticket, it does not match the signature, or its
// signer is not the session's notary.
void verify(const std::filesystem::path &bundle, const SessionTrust &trust);

} // namespace Notarization

} // namespace SimDesktop::UpdateTools

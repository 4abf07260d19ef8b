#pragma once

#include "SimDesktop/UpdateTools/Crypto.h"

#include <filesystem>

namespace SimDesktop::UpdateTools {

// The certificates a session trusts for code signing, kept in its root at
// System/Library/Keychains/SimTrust/: root.pem (anchors), developer-id-ca.pem (intermediates)
// and notary.pem (the notary service).
struct SessionTrust {
    Crypto::Certificates anchors;
    Crypto::Certificates intermediates;
    Crypto::Certificates notaries;

    static std::filesystem::path folder(const std::filesystem::path &sessionRoot);
    // The session the tool runs in, from SIMDESK_ROOT. Throws `Crypto::Failure` outside one.
    static std::filesystem::path sessionRoot();
    // Throws `Crypto::Failure` when a file is missing or unreadable, or when the folder or a file
    // could be changed by anyone but the user: a planted anchor would make every check pass.
    static SessionTrust load(const std::filesystem::path &sessionRoot);
};

} // namespace SimDesktop::UpdateTools

#pragma once

#include "Platform/Desktop.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Tavrin/Storage/ConfigurationStorage.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// `--verify-configuration-recovery`: the production storage on a configuration folder away from
// its local root, as a cloud drive is, proves that a missing file is never taken for a loaded
// one and that a file which is first incomplete and then valid is picked up by the storage's own
// re-read, without a restart. Everything lies in a private folder below the user's temporary
// folder; nothing of the user's is read or written.
//
// Main thread only; the waits suspend, so the storage's re-read can hand its result back.
class ConfigurationRecoveryVerification {
public:
    static constexpr const char *passLine =
        "PASS: transient invalid cloud configuration recovered without restart";
    static constexpr const char *errorDomain = "Tavrin.ConfigurationRecoveryVerification";

    // Starts the check as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);

    static Base::Error failure(const std::string &message);

private:
    explicit ConfigurationRecoveryVerification(Platform::Desktop &desktop);

    static QCoro::Task<> perform(std::shared_ptr<ConfigurationRecoveryVerification> self);
    void setUp();
    void requireNothingLoaded() const;
    QCoro::Task<> replaceIncompleteFile();
    QCoro::Task<> waitForRecovery();
    void requireRecovered() const;

    Platform::Desktop &desktop_;
    std::filesystem::path root_;
    std::unique_ptr<ConfigurationStorage> storage_;
    std::optional<Quenlar::ConfigurationDocument> applied_;
    // One value: every default document has rule identities of its own, so two are never equal.
    const Quenlar::ConfigurationDocument valid_;
};

} // namespace Tavrin

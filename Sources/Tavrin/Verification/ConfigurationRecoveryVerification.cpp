/*
 * Gives a configuration storage a cloud folder that is at first absent, then holds a broken file
 * and shortly afterwards a valid one, and requires the valid document to arrive unaided. The
 * stages in perform build on each other and cannot be reordered. The storage reports back through
 * its callback, which fills applied_, and the checks compare that with the storage's own ready and
 * error state.
 */
#include "Tavrin/Verification/ConfigurationRecoveryVerification.h"

#include "Base/Files.h"
#include "Base/PrivateTemporaryFolder.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <unistd.h>

namespace Tavrin {

namespace {

// With pauses of 0.01 s this allows about one second for the recovery.
constexpr int recoveryPasses = 100;

std::filesystem::path localFolder(const std::filesystem::path &root) {
    return root / "local";
}
std::filesystem::path cloudFolder(const std::filesystem::path &root) {
    return root / "icloud";
}
std::filesystem::path cloudFile(const std::filesystem::path &root) {
    return cloudFolder(root) / "tavrin.json";
}

} // namespace

void ConfigurationRecoveryVerification::run(Platform::Desktop &desktop) {
    std::shared_ptr<ConfigurationRecoveryVerification> self(new ConfigurationRecoveryVerification(desktop));
    perform(self);
}

Base::Error ConfigurationRecoveryVerification::failure(const std::string &message) {
    return Base::Error(errorDomain, 1, message);
}

// The process number in the name keeps simultaneous runs out of each other's folder.
ConfigurationRecoveryVerification::ConfigurationRecoveryVerification(Platform::Desktop &desktop)
    : desktop_(desktop), root_(VerificationEnvironment::temporaryFolder(desktop) /
                               ("tavrin-configuration-recovery-" + std::to_string(::getpid()))) {}

QCoro::Task<>
ConfigurationRecoveryVerification::perform(std::shared_ptr<ConfigurationRecoveryVerification> self) {
    try {
        self->setUp();
        // The folder's first read answers off the main thread.
        while (self->storage_->starting())
            co_await VerificationHarness::pause(0.01);
        self->requireNothingLoaded();
        co_await self->replaceIncompleteFile();
        co_await self->waitForRecovery();
        self->requireRecovered();
    } catch (const std::exception &error) {
        VerificationEnding::fail("FAIL: " + VerificationEvidence::describe(error));
    }
    VerificationEnding::succeed(passLine);
    // The storage is released before its folder is deleted. A failed removal lands in the error
    // code and is ignored.
    self->storage_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(self->root_, ignored);
}

void ConfigurationRecoveryVerification::setUp() {
    Base::PrivateTemporaryFolder::create(root_);
    // Only the local folder is created; the cloud folder stays absent until requireNothingLoaded
    // has run.
    Base::Files::createDirectories(localFolder(root_));
    const auto identifier = desktop_.workspace().ownBundleIdentifier().value_or("Tavrin");
    // The callback captures a plain this, which is enough because this object owns the storage.
    storage_ = std::make_unique<ConfigurationStorage>(
        ConfigurationStorage::portsOf(desktop_, identifier), localFolder(root_), true, cloudFolder(root_),
        ConfigurationStorage::Outputs{
            .onApply = [this](const Quenlar::ConfigurationDocument &document) { applied_ = document; },
            .onRefused = {}});
    // This default document differs from valid_, so a storage that merely applied its starting
    // value could not pass as recovered.
    storage_->start(Quenlar::ConfigurationDocument(), std::nullopt);
}

void ConfigurationRecoveryVerification::requireNothingLoaded() const {
    if (storage_->ready() || applied_)
        throw failure("缺失的云配置被错误地当作已加载");
}

QCoro::Task<> ConfigurationRecoveryVerification::replaceIncompleteFile() {
    Base::Files::createDirectories(cloudFolder(root_));
    Base::Files::writeAtomically(cloudFile(root_), "incomplete");
    // Makes the storage meet the broken file. No poll follows the valid one, so picking that up is
    // left to the storage itself.
    storage_->poll();
    // Inside the re-read's pause between two attempts, so a later attempt finds the valid file.
    co_await VerificationHarness::pause(0.05);
    Base::Files::writeAtomically(cloudFile(root_), valid_.encoded());
}

// Running out of passes is not reported here; requireRecovered gives the verdict.
QCoro::Task<> ConfigurationRecoveryVerification::waitForRecovery() {
    for (int pass = 0; pass < recoveryPasses; ++pass)
        if (!storage_->ready())
            co_await VerificationHarness::pause(0.01);
}

// An empty applied_ compares unequal to valid_, so a storage that is ready without having applied
// anything fails too.
void ConfigurationRecoveryVerification::requireRecovered() const {
    if (!storage_->ready() || applied_ != valid_ || storage_->error())
        throw failure("云配置替换为有效文件后没有自动恢复");
}

} // namespace Tavrin

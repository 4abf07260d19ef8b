#include "Ruskell/Runtime/NativeUpdateArchiveVerification.h"

#include "Base/Files.h"
#include "Platform/FileAttempt.h"
#include "Ruskell/NativeUpdateManifest.h"
#include "Ruskell/Runtime/NativeUpdateInstaller.h"
#include "Ruskell/Runtime/NativeUpdateStagingFolder.h"

#include <QCoro/QCoroFuture>
#include <QEventLoop>

#include <exception>

namespace Ruskell {
namespace {

// Copies the archive into the staging folder and drives the preparation to its end on this thread's
// event loop; rethrows its failure. The archive is wherever the person keeps it, a share that answers
// late or never included: it is read on the file worker.
std::filesystem::path prepared(NativeUpdateInstaller &installer, const std::filesystem::path &archive,
                               const std::filesystem::path &staging, const NativeUpdateManifest &manifest,
                               const NativeUpdateConfiguration &configuration) {
    std::exception_ptr failure;
    std::filesystem::path staged;
    bool done = false;
    QEventLoop loop;
    // Named: the coroutine reaches what it captured through the lambda, which must outlive it.
    const auto body = [&]() -> QCoro::Task<void> {
        try {
            auto copying = Platform::FileAttempt<bool>::on(Platform::FileWork::newLine(), [archive, staging] {
                Base::Files::copyFile(archive, staging / "update.zip");
                return true;
            });
            auto copied = co_await copying;
            std::move(copied).value();
            staged = co_await installer.prepare(staging, manifest, configuration);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto task = body();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return staged;
}

} // namespace

std::optional<int>
NativeUpdateArchiveVerification::runIfRequested(const NativeUpdateConfiguration &configuration,
                                                const std::vector<std::string> &arguments, Ports ports,
                                                std::ostream &out, std::ostream &err) {
    if (arguments.size() != 6 || arguments[1] != argument)
        return std::nullopt;
    // Held while the check runs, so a program starting meanwhile leaves it alone; removed after a
    // pass, kept after a failure for a look at what was unpacked.
    NativeUpdateStagingFolder staging;
    try {
        const auto build = NativeUpdateInstaller::signedDecimal(arguments[4]);
        if (!build)
            throw NativeUpdateInstaller::Failure(NativeUpdateInstaller::Failure::Reason::invalidArchive);
        const NativeUpdateManifest manifest{1,
                                            configuration.product,
                                            arguments[3],
                                            *build,
                                            configuration.manifestURL,
                                            arguments[5],
                                            std::nullopt,
                                            std::nullopt};
        staging = NativeUpdateStagingFolder::create(ports.temporary, configuration);
        NativeUpdateInstaller installer(ports.tools, ports.bundles);
        prepared(installer, arguments[2], staging.path(), manifest, configuration);
        out << "UPDATE VERIFY PASS: checksum, app identity, Developer ID signature and notarization\n";
        return 0;
    } catch (const std::exception &error) {
        staging.handOver();
        err << "UPDATE VERIFY FAILED: " << error.what() << '\n';
        return 1;
    }
}

} // namespace Ruskell

/*
 * Reads the process's arguments and environment and turns them into an opened output folder. The
 * folder work runs off the calling thread and its answer, or its exception, comes back through
 * `opened` where the caller awaits it. outputFolderOrEnd insists on a folder that the environment
 * names, while outputFolderOrDefault falls back to one below the temporary folder.
 */
#include "Tavrin/Verification/VerificationEnvironment.h"

#include "Base/OutputFolder.h"
#include "Base/PrivateTemporaryFolder.h"
#include "Platform/FileAttempt.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEvidence.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>

#include <cstdlib>
#include <iostream>

namespace Tavrin {

namespace {

// The folder the work answers; what it threw is thrown here. A coroutine apart from the work's
// callable: the compiler in use destroys a callable handed to a coroutine twice.
QCoro::Task<Base::OutputFolder> opened(QFuture<Platform::FileAttempt<Base::OutputFolder>> answer) {
    auto attempt = co_await answer;
    co_return std::move(attempt).value();
}

} // namespace

std::vector<std::string> VerificationEnvironment::processArguments() {
    std::vector<std::string> arguments;
    for (const auto &argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    return arguments;
}

std::optional<std::filesystem::path> VerificationEnvironment::environmentPath(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::filesystem::path(value);
}

bool VerificationEnvironment::fault(std::string_view name) {
    const char *value = std::getenv("TAVRIN_VERIFY_FAULT");
    // The null test comes first because comparing a string view with a null pointer is undefined.
    // The whole text must match, so one fault is active at a time.
    return value && name == value;
}

QCoro::Task<Base::OutputFolder> VerificationEnvironment::openOutputFolder(std::filesystem::path given,
                                                                          bool create) {
    // Captured by value, since the work may run after this function has returned its task.
    return opened(Platform::FileAttempt<Base::OutputFolder>::on(
        Platform::FileWork::newLine(), [given, create] { return Base::OutputFolder::open(given, create); }));
}

QCoro::Task<std::optional<std::filesystem::path>>
VerificationEnvironment::outputFolderOrEnd(std::string modeName) {
    const auto given = environmentPath("TAVRIN_VERIFY_OUT");
    if (!given) {
        std::cerr << modeName << "无法开始：缺少环境变量 TAVRIN_VERIFY_OUT" << std::endl;
        // The quit is only queued: the caller resumes with none and must stop by itself.
        VerificationEnding::terminate();
        co_return std::nullopt;
    }
    try {
        const auto folder = co_await openOutputFolder(*given, false);
        co_return folder.path();
    } catch (const std::exception &error) {
        std::cerr << modeName << "无法开始：" << VerificationEvidence::describe(error) << std::endl;
        VerificationEnding::terminateFailed();
        co_return std::nullopt;
    }
}

QCoro::Task<Base::OutputFolder> VerificationEnvironment::outputFolderOrDefault(Platform::Desktop &desktop,
                                                                               const char *defaultName) {
    // Read directly, as environmentPath would turn an empty value into none and so select the
    // default folder.
    if (const char *given = std::getenv("TAVRIN_VERIFY_OUT"))
        return openOutputFolder(given, true);
    // The path is worked out here on the calling thread, so the worker never touches the desktop.
    return opened(Platform::FileAttempt<Base::OutputFolder>::on(
        Platform::FileWork::newLine(), [folder = temporaryFolder(desktop) / defaultName] {
            // A folder of our own choosing lies where others can write: it is made private, or refused.
            Base::PrivateTemporaryFolder::create(folder);
            return Base::OutputFolder::open(folder, false);
        }));
}

std::filesystem::path VerificationEnvironment::temporaryFolder(Platform::Desktop &desktop) {
    // An empty TMPDIR counts as unset.
    return environmentPath("TMPDIR").value_or(desktop.paths().temporary());
}

} // namespace Tavrin

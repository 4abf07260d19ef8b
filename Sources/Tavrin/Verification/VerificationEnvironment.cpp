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
    return value && name == value;
}

std::optional<std::filesystem::path> VerificationEnvironment::outputFolderOrEnd(const std::string &modeName) {
    const auto given = environmentPath("TAVRIN_VERIFY_OUT");
    if (!given) {
        std::cerr << modeName << "无法开始：缺少环境变量 TAVRIN_VERIFY_OUT" << std::endl;
        VerificationEnding::terminate();
        return std::nullopt;
    }
    try {
        return Base::OutputFolder::open(*given, false).path();
    } catch (const std::exception &error) {
        std::cerr << modeName << "无法开始：" << VerificationEvidence::describe(error) << std::endl;
        VerificationEnding::terminateFailed();
        return std::nullopt;
    }
}

QCoro::Task<Base::OutputFolder> VerificationEnvironment::outputFolderOrDefault(Platform::Desktop &desktop,
                                                                               const char *defaultName) {
    const char *variable = std::getenv("TAVRIN_VERIFY_OUT");
    std::optional<std::string> given;
    if (variable)
        given = variable;
    auto answer = Platform::FileAttempt<Base::OutputFolder>::on(
        Platform::FileWork::newLine(), [given, folder = temporaryFolder(desktop) / defaultName] {
            if (given)
                return Base::OutputFolder::open(*given, true);
            // A folder of our own choosing lies where others can write: it is made private, or refused.
            Base::PrivateTemporaryFolder::create(folder);
            return Base::OutputFolder::open(folder, false);
        });
    auto attempt = co_await answer;
    co_return std::move(attempt).value();
}

std::filesystem::path VerificationEnvironment::temporaryFolder(Platform::Desktop &desktop) {
    return environmentPath("TMPDIR").value_or(desktop.paths().temporary());
}

} // namespace Tavrin

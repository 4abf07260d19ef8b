#include "Platform/ProcessTools.h"

#include "Base/Error.h"

#include <QCoroProcess>
#include <QProcess>
#include <QStringList>

namespace Platform {

namespace {

QStringList toQt(const std::vector<std::string> &arguments) {
    QStringList out;
    for (const auto &a : arguments)
        out << QString::fromStdString(a);
    return out;
}

} // namespace

std::pair<std::string, std::vector<std::string>>
ProcessTools::resolved(const std::string &executable, std::vector<std::string> arguments) const {
    if (executable == "/bin/sh" && arguments.size() >= 2 && arguments[0] == "-c")
        arguments[1] = paths_.resolveScript(arguments[1]);
    return {paths_.resolve(executable), std::move(arguments)};
}

void ProcessTools::prepare(QProcess &process, const std::string &program,
                           const std::vector<std::string> &argv) const {
    process.setProgram(QString::fromStdString(program));
    process.setArguments(toQt(argv));
    process.setStandardInputFile(QProcess::nullDevice());
    if (session_.empty())
        return;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : session_)
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(environment);
}

QCoro::Task<ToolResult> ProcessTools::run(std::string executable, std::vector<std::string> arguments) {
    return execute(std::move(executable), std::move(arguments), std::nullopt);
}

QCoro::Task<ToolResult> ProcessTools::runBounded(std::string executable, std::vector<std::string> arguments,
                                                 ToolLimits limits) {
    return execute(std::move(executable), std::move(arguments), limits);
}

QCoro::Task<ToolResult> ProcessTools::execute(std::string executable, std::vector<std::string> arguments,
                                              std::optional<ToolLimits> limits) {
    const auto [program, argv] = resolved(executable, std::move(arguments));
    QProcess process;
    prepare(process, program, argv);
    const bool started = co_await qCoro(process).start();
    if (!started)
        throw Base::Error("Platform.Tools", 1,
                          "The tool could not be started: " + executable + " (" +
                              process.errorString().toStdString() + ")");
    ToolResult result;
    if (!limits) {
        co_await qCoro(process).waitForFinished(-1);
    } else if (!co_await qCoro(process).waitForFinished(static_cast<int>(limits->timeout.count()))) {
        result.timedOut = true;
        process.terminate();
        if (!co_await qCoro(process).waitForFinished(static_cast<int>(limits->killAfter.count()))) {
            process.kill();
            co_await qCoro(process).waitForFinished(-1);
        }
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitStatus = result.crashed ? -1 : process.exitCode();
    result.standardOutput = process.readAllStandardOutput().toStdString();
    result.standardError = process.readAllStandardError().toStdString();
    co_return result;
}

bool ProcessTools::startDetached(const std::string &executable, const std::vector<std::string> &arguments) {
    const auto [program, argv] = resolved(executable, arguments);
    QProcess process;
    prepare(process, program, argv);
    return process.startDetached();
}

} // namespace Platform

#include "Platform/ProcessTools.h"

#include "Base/Error.h"
#include "Platform/ChildSignals.h"

#include <QCoroProcess>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <optional>

namespace Platform {

namespace {

QStringList toQt(const std::vector<std::string> &arguments) {
    QStringList out;
    for (const auto &a : arguments)
        out << QString::fromStdString(a);
    return out;
}

Base::Error startError(const std::string &executable, const QProcess &process) {
    return Base::Error("Platform.Tools", 1,
                       "The tool could not be started: " + executable + " (" +
                           process.errorString().toStdString() + ")");
}

ToolResult resultOf(QProcess &process, bool timedOut) {
    ToolResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    // For a crash Qt keeps the number of the signal that ended the process.
    result.exitStatus = process.exitCode();
    result.timedOut = timedOut;
    result.standardOutput = process.readAllStandardOutput().toStdString();
    result.standardError = process.readAllStandardError().toStdString();
    return result;
}

int msecsOf(std::chrono::milliseconds duration) {
    return static_cast<int>(duration.count());
}

} // namespace

ProcessTools::ProcessTools(const SystemPaths &paths, std::map<std::string, std::string> session,
                           SignalSender sendSignal)
    : paths_(paths), session_(std::move(session)),
      sendSignal_(sendSignal ? std::move(sendSignal) : SignalSender(recordedKill)) {}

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

void ProcessTools::prepareResolved(QProcess &process, const std::string &executable,
                                   std::vector<std::string> arguments) const {
    const auto [program, argv] = resolved(executable, std::move(arguments));
    prepare(process, program, argv);
}

void ProcessTools::start(QProcess &process, const std::string &executable,
                         std::vector<std::string> arguments) const {
    prepareResolved(process, executable, std::move(arguments));
    // Waiting for the exec itself takes no time; awaiting the started signal would wait 30 s for a
    // tool that cannot start.
    process.start();
    if (!process.waitForStarted(-1))
        throw startError(executable, process);
}

QCoro::Task<ToolResult> ProcessTools::run(std::string executable, std::vector<std::string> arguments) {
    co_return co_await execute(std::move(executable), std::move(arguments), std::nullopt);
}

QCoro::Task<ToolResult> ProcessTools::runLimited(std::string executable, std::vector<std::string> arguments,
                                                 ToolLimits limits) {
    co_return co_await execute(std::move(executable), std::move(arguments), limits);
}

QCoro::Task<ToolResult> ProcessTools::execute(std::string executable, std::vector<std::string> arguments,
                                              std::optional<ToolLimits> limits) {
    QProcess process;
    start(process, executable, std::move(arguments));
    const auto pid = static_cast<pid_t>(process.processId());
    // The process's pipes are drained by the event loop while it runs, never only after it ended.
    bool timedOut = false;
    QTimer watchdog;
    QTimer killer;
    // The tool's end disarms both timers in the emission that announces it. The awaiting coroutine
    // goes on only at a later turn of the event loop (the awaiter's connection is queued), and a
    // timer already due in that turn, as after a stall of the loop, would still fire.
    QObject::connect(&process, &QProcess::finished, &watchdog, [&] {
        watchdog.stop();
        killer.stop();
    });
    if (limits) {
        // Coarse timers may fire 5 % early; a bound is a promise of at least that long.
        for (QTimer *timer : {&watchdog, &killer}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (!signalTool(process, pid, limits->signal))
                return;
            timedOut = true;
            killer.start(limits->grace);
        });
        QObject::connect(&killer, &QTimer::timeout, [&] { signalTool(process, pid, SIGKILL); });
        watchdog.start(limits->timeout);
    }
    Subscription cancelled;
    if (limits && limits->cancel)
        cancelled = limits->cancel->onCancel([&] {
            watchdog.stop();
            if (signalTool(process, pid, limits->signal))
                killer.start(limits->grace);
        });
    co_await qCoro(process).waitForFinished(-1);
    co_return resultOf(process, timedOut);
}

ToolResult ProcessTools::runBlocking(const std::string &executable, const std::vector<std::string> &arguments,
                                     ToolLimits limits) {
    QProcess process;
    start(process, executable, arguments);
    const auto pid = static_cast<pid_t>(process.processId());
    bool timedOut = false;
    if (!process.waitForFinished(msecsOf(limits.timeout)) && signalTool(process, pid, limits.signal)) {
        timedOut = true;
        if (!process.waitForFinished(msecsOf(limits.grace)))
            signalTool(process, pid, SIGKILL);
    }
    // Also collects a tool that ended just as its time ran out.
    process.waitForFinished(-1);
    return resultOf(process, timedOut);
}

bool ProcessTools::signalTool(const QProcess &process, pid_t pid, int signal) const {
    return childStillRuns(process, pid) && sendSignal_(pid, signal) == 0;
}

bool ProcessTools::startDetached(const std::string &executable, const std::vector<std::string> &arguments) {
    QProcess process;
    prepareResolved(process, executable, arguments);
    return process.startDetached();
}

} // namespace Platform

/*
 * Runs one fixture program through QProcess and stops it in two stages. launch records the process
 * number in started_, and end sends both its request and its kill through signal, which checks the
 * child before sending.
 */
#include "Tavrin/Verification/FixtureChild.h"

#include "Base/Error.h"
#include "Platform/ChildSignals.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <QCoro/QCoroProcess>
#include <QProcess>

#include <csignal>

namespace Tavrin {

namespace {

constexpr double endPoll = 0.05;

} // namespace

// The channel modes take effect when the process starts, so they are set before launch.
FixtureChild::FixtureChild() : process_(std::make_unique<QProcess>()) {
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    process_->setInputChannelMode(QProcess::ForwardedInputChannel);
}

// QProcess kills and reaps a child that still runs.
FixtureChild::~FixtureChild() = default;

QCoro::Task<> FixtureChild::launch(const std::filesystem::path &executable,
                                   const std::vector<std::string> &arguments) {
    QStringList list;
    for (const auto &argument : arguments)
        list << QString::fromStdString(argument);
    const bool started = co_await qCoro(*process_).start(QString::fromStdString(executable.string()), list);
    if (!started)
        throw Base::DomainError("NSPOSIXErrorDomain", 1, process_->errorString().toStdString());
    started_ = pid_t(process_->processId());
}

pid_t FixtureChild::pid() const {
    return pid_t(process_->processId());
}

bool FixtureChild::isRunning() const {
    return process_->state() == QProcess::Running;
}

// The check comes first, since the number of a reaped child can be given to another process.
bool FixtureChild::signal(int number) const {
    return Platform::childStillRuns(*process_, started_) && Platform::recordedKill(started_, number) == 0;
}

QCoro::Task<> FixtureChild::end(double grace) {
    if (!signal(SIGTERM))
        co_return;
    for (double waited = 0; waited < grace && isRunning(); waited += endPoll)
        co_await VerificationHarness::pause(endPoll);
    // Sends nothing when the child has already ended. The second wait has a grace of its own, so
    // the default of 2 allows about 4 seconds in total.
    signal(SIGKILL);
    for (double waited = 0; waited < grace && isRunning(); waited += endPoll)
        co_await VerificationHarness::pause(endPoll);
}

} // namespace Tavrin

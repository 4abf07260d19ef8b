#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class QProcess;

namespace Tavrin {

// A fixture program started as this process's own child, with the environment, the working folder
// and the standard streams it inherits. It is ended with a termination request and, when it has not
// ended within the grace, killed: a fixture that stopped answering never takes the request, and
// must not outlive the check that started it. Signals reach it only while it is still this
// process's running child. Main thread only.
class FixtureChild {
public:
    FixtureChild();
    ~FixtureChild();
    FixtureChild(const FixtureChild &) = delete;
    FixtureChild &operator=(const FixtureChild &) = delete;

    // Throws `Base::Error` with the system's description when it cannot be started.
    QCoro::Task<> launch(const std::filesystem::path &executable, const std::vector<std::string> &arguments);
    // 0 before the launch and once it ended.
    pid_t pid() const;
    bool isRunning() const;
    // Asks it to end and waits up to `grace` seconds, suspending, then kills it.
    QCoro::Task<> end(double grace = 2);

private:
    // Sends `number` to the child started, while it is still ours and runs; true when sent.
    bool signal(int number) const;

    std::unique_ptr<QProcess> process_;
    pid_t started_ = 0; // the number it was started as, kept after QProcess forgets it
};

} // namespace Tavrin

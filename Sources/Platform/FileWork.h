#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <string>

namespace Platform {

// The one place for work that may wait on a person's files: a folder or file they chose, the
// configuration folder in use, a bundle or an icon they added, a panel's folder. Such a file system
// may answer after seconds or never (a network share, a waking disk, a cloud folder, a hard mount
// whose server is gone), the kernel holds the caller meanwhile, and the main thread answers the
// keyboard tap. So nobody ever waits for these threads and none is joined: work that no longer
// matters is abandoned to end on its own, and the program ends whatever a share holds.
//
// Work is given for a line (a folder's readings, the configuration folder's writes, one export):
// one line's work runs in order, one piece at a time, on one thread, and no line ever waits behind
// another's. A line that does not answer holds one thread however often it is given work, and
// every other line goes on beside it. A line's thread ends once the line has no work left.
class FileWork {
public:
    // Runs `work` on the thread of `line`, after the work given for it before; `threadName` is
    // the name the system shows for that thread (15 bytes at most are kept). What `work` holds is
    // let go on that thread too. Work that throws is ended there and shows nothing.
    static void run(const std::string &line, std::function<void()> work,
                    const char *threadName = "file work");
    // A line nobody else is given, for work that waits behind nothing.
    static std::string newLine();

    // `work` on `line`, its answer as the future's one result. `work` must not throw.
    template <class T>
    static QFuture<T> answer(const std::string &line, std::function<T()> work,
                             const char *threadName = "file work") {
        auto promise = std::make_shared<QPromise<T>>();
        auto future = promise->future();
        promise->start();
        run(
            line,
            [promise, work = std::move(work)] {
                promise->addResult(work());
                promise->finish();
            },
            threadName);
        return future;
    }
    // `work` on a line of its own.
    template <class T> static QFuture<T> answer(std::function<T()> work) {
        return answer<T>(newLine(), std::move(work));
    }
};

} // namespace Platform

#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>

namespace Tavrin {

// Work on a file or a folder the person chose (an export's target, an import's source), on a
// thread of its own: such a folder may be a share that answers after seconds or never, and the
// main thread answers the keyboard tap. Nobody waits for the thread and none is joined, so work
// whose folder never answers holds only its own thread, and the program ends whatever it does.
class FileWork {
public:
    // `work` run on a new thread (the name the system shows for it is "file work"); its answer
    // comes as the future's one result. `work` must not throw. Throws std::system_error when no
    // thread can be had.
    template <class T> static QFuture<T> run(std::function<T()> work) {
        auto promise = std::make_shared<QPromise<T>>();
        auto future = promise->future();
        promise->start();
        start([promise, work = std::move(work)] {
            promise->addResult(work());
            promise->finish();
        });
        return future;
    }

private:
    static void start(std::function<void()> body);
};

} // namespace Tavrin

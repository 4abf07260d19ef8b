#include "Platform/SimDesktop/Qt/FolderReaders.h"

#include <QHash>

#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace Platform::Simulated {

namespace {

struct Readers {
    std::mutex lock;
    // The places being served, each with its work in order (the piece under way first). A place is
    // here exactly while a thread serves it, or while it waits in `homeless` for one.
    QHash<QString, std::deque<std::function<void()>>> places;
    // Places whose thread could not be started: the next thread to finish its own takes one.
    std::deque<QString> homeless;
};

// Never destroyed: a thread still waiting on a file system as the process ends must find it whole.
Readers &readers() {
    static auto *shared = new Readers;
    return *shared;
}

void serve(QString place) {
    ::pthread_setname_np(::pthread_self(), "folder reader");
    Readers &all = readers();
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard held(all.lock);
            work = std::move(all.places[place].front());
        }
        try {
            work();
        } catch (...) {
            // Work that failed shows nothing; the thread goes on with the next.
        }
        work = nullptr;
        const std::lock_guard held(all.lock);
        auto &waiting = all.places[place];
        waiting.pop_front();
        if (!waiting.empty())
            continue;
        all.places.remove(place);
        if (all.homeless.empty())
            return;
        place = all.homeless.front();
        all.homeless.pop_front();
    }
}

const QString &lettingGo() {
    // No folder's path: a place no file system answers for.
    static const QString place = QStringLiteral("\n");
    return place;
}

} // namespace

void FolderReaders::run(const QString &place, std::function<void()> work) {
    Readers &all = readers();
    {
        const std::lock_guard held(all.lock);
        auto &waiting = all.places[place];
        waiting.push_back(std::move(work));
        if (waiting.size() > 1)
            return;
    }
    try {
        std::thread(serve, place).detach();
    } catch (const std::system_error &) {
        // No thread to be had now: the place waits for one to finish its own.
        const std::lock_guard held(all.lock);
        all.homeless.push_back(place);
    }
}

void FolderReaders::run(std::function<void()> work) {
    run(lettingGo(), std::move(work));
}

} // namespace Platform::Simulated

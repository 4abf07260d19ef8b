#include "SimDesktop/Server/Loop/FileAnswers.h"

#include "SimDesktop/Server/Loop/Loop.h"

#include <deque>
#include <map>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace SimDesktop {

namespace {

constexpr std::uint64_t AnswersToken = 4;

} // namespace

// Held by the server and by every thread still working, so a thread that outlives the server (a
// share that never answers) finds its queue and descriptor whole; the descriptor closes with the last.
struct FileAnswers::Shared {
    std::mutex lock;
    int wake = -1;
    std::map<std::string, std::deque<std::function<Then()>>> keys; // the piece under way first
    std::deque<Then> answered;

    ~Shared() {
        if (wake >= 0)
            ::close(wake);
    }

    void serve(const std::string &key) {
        for (;;) {
            std::function<Then()> work;
            {
                const std::lock_guard held(lock);
                work = std::move(keys[key].front());
            }
            Then then = work();
            work = nullptr;
            const std::lock_guard held(lock);
            answered.push_back(std::move(then));
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
            auto &waiting = keys[key];
            waiting.pop_front();
            if (waiting.empty()) {
                keys.erase(key);
                return;
            }
        }
    }
};

FileAnswers::FileAnswers(Loop &loop) : loop_(loop), shared_(std::make_shared<Shared>()) {}

FileAnswers::~FileAnswers() {
    if (shared_->wake >= 0)
        loop_.unwatch(shared_->wake);
    // Answers that arrive later reply to nobody.
    const std::lock_guard held(shared_->lock);
    shared_->answered.clear();
}

void FileAnswers::start() {
    shared_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (shared_->wake < 0)
        throw std::runtime_error("cannot make the file answers' wake-up descriptor");
    loop_.watch(shared_->wake, AnswersToken);
}

void FileAnswers::run(const std::string &key, std::function<Then()> work) {
    {
        const std::lock_guard held(shared_->lock);
        auto &waiting = shared_->keys[key];
        waiting.push_back(std::move(work));
        if (waiting.size() > 1)
            return;
    }
    try {
        std::thread([shared = shared_, key] {
            ::pthread_setname_np(::pthread_self(), "file answers");
            shared->serve(key);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the work is done here, as it was before there were threads.
        shared_->serve(key);
    }
}

bool FileAnswers::take(std::uint64_t token) {
    if (token != AnswersToken)
        return false;
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(shared_->wake, &count, sizeof count);
    std::deque<Then> answered;
    {
        const std::lock_guard held(shared_->lock);
        answered.swap(shared_->answered);
    }
    for (auto &then : answered)
        then();
    return true;
}

} // namespace SimDesktop

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace SimDesktop {

class Loop;

// Answers that read a client's file (a bundle and its icon on a share that may answer late or
// never) are worked out off the loop, so one slow file never holds another client. The work runs on
// a thread of its key (a path): one key's work in order, and a key whose files never answer holds
// that one thread, never the loop nor another key. No thread is joined: the server ends whatever a
// file system holds. What the work hands back runs on the loop's thread, in a later turn.
class FileAnswers {
public:
    // The work's answer: it runs on the loop's thread (reply, or drop when the asker is gone).
    using Then = std::function<void()>;

    explicit FileAnswers(Loop &loop);
    ~FileAnswers();
    FileAnswers(const FileAnswers &) = delete;
    FileAnswers &operator=(const FileAnswers &) = delete;

    // Opens the wake-up descriptor the loop watches; after `Loop::start`.
    void start();
    // `work` must not throw; what it captures is let go on its thread.
    void run(const std::string &key, std::function<Then()> work);
    // True when `token` was this one's: runs every answer that arrived.
    bool take(std::uint64_t token);

    struct Shared;

private:
    Loop &loop_;
    std::shared_ptr<Shared> shared_;
};

} // namespace SimDesktop

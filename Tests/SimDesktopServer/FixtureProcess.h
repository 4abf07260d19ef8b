#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// A running `simdesk-fixture`: commands go to its stdin, its JSON lines are collected and can be
// awaited by predicate.
class FixtureProcess {
public:
    using Match = std::function<bool(const nlohmann::json &)>;

    explicit FixtureProcess(const std::vector<std::string> &environment,
                            const std::vector<std::string> &arguments = {});
    ~FixtureProcess();

    pid_t pid() const { return pid_; }
    void send(const std::string &line);
    // The first line (old or new, not yet consumed) that matches; throws on time-out.
    nlohmann::json expect(const Match &match,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Sends a command and awaits the line with `key`.
    nlohmann::json call(const std::string &line, const std::string &key);
    // Every line seen so far that matches (without consuming), after waiting `settle`.
    std::vector<nlohmann::json> seen(const Match &match,
                                     std::chrono::milliseconds settle = std::chrono::milliseconds(0));
    static Match has(const std::string &key) {
        return [key](const nlohmann::json &j) { return j.contains(key); };
    }

private:
    void readLoop();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<nlohmann::json> lines_;
    std::vector<nlohmann::json> all_;
    bool closed_ = false;
};

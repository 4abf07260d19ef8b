/*
 * Runs the fixture program with its stdin and stdout on two pipes and lets a test talk to it line
 * by line. A reader thread cuts the output into lines, parses them as JSON and appends them, under
 * the mutex, to two lists: expect() consumes from one, while the other keeps everything for seen()
 * and the failure message. Commands are written from the calling thread. Teardown asks the program
 * to exit, kills it after a second if need be, and only then joins the reader.
 */
#include "FixtureProcess.h"

#include "Support/WaitFor.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

FixtureProcess::FixtureProcess(const std::vector<std::string> &environment,
                               const std::vector<std::string> &arguments) {
    // A child that died (some tests kill it) must not take the test with it on the next write.
    ::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec keeps the child from inheriting the pipe ends themselves; the copies dup2
    // makes on stdin and stdout lose the flag and stay open.
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<std::string> args = {SIMDESK_FIXTURE_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These point into the strings of args and environment, so both must stay unchanged until the
    // spawn. The child gets exactly the given environment and inherits nothing.
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (auto &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    int rc = posix_spawn(&pid_, SIMDESK_FIXTURE_PATH, &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here too: while this process held fromChild[1], the reader would
    // never see the end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0)
        throw std::runtime_error("cannot start the fixture");
    in_ = toChild[1];
    out_ = fromChild[0];
    reader_ = std::thread([this] { readLoop(); });
}

FixtureProcess::~FixtureProcess() {
    send("exit");
    ::close(in_);
    if (!TestSupport::waitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                              std::chrono::seconds(1))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    reader_.join();
    ::close(out_);
}

void FixtureProcess::readLoop() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t nl;
        // A read can end mid-line: after {"a":1}\n{"b" one line is taken and {"b" waits for the
        // next chunk.
        while ((nl = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            // Without exceptions, output that is not JSON is skipped instead of ending the thread.
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_discarded())
                continue;
            std::lock_guard lock(mutex_);
            lines_.push_back(j);
            all_.push_back(j);
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void FixtureProcess::send(const std::string &line) {
    std::string text = line + "\n";
    (void)!::write(in_, text.data(), text.size());
}

nlohmann::json FixtureProcess::expect(const Match &match, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (auto it = lines_.begin(); it != lines_.end(); ++it) {
            if (match(*it)) {
                nlohmann::json j = *it;
                lines_.erase(it);
                return j;
            }
        }
        // Checked after the scan, so lines that came before the output closed can still match.
        if (closed_ || changed_.wait_until(lock, until) == std::cv_status::timeout) {
            std::string seen;
            for (const auto &l : all_)
                seen += l.dump() + "\n";
            throw std::runtime_error("fixture " + std::to_string(pid_) +
                                     ": expected line not seen; all lines:\n" + seen);
        }
    }
}

nlohmann::json FixtureProcess::call(const std::string &line, const std::string &key) {
    send(line);
    nlohmann::json j =
        expect([&](const nlohmann::json &l) { return l.contains(key) || l.contains("error"); });
    if (j.contains("error"))
        throw std::runtime_error("fixture: " + j["error"].get<std::string>());
    return j;
}

std::vector<nlohmann::json> FixtureProcess::seen(const Match &match, std::chrono::milliseconds settle) {
    // Slept without the lock, so the reader can go on adding lines.
    if (settle.count() > 0)
        std::this_thread::sleep_for(settle);
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto &l : all_)
        if (match(l))
            out.push_back(l);
    return out;
}

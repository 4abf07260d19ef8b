/*
 * Starts probe applications inside a simulated desktop session and talks to them in lines of text:
 * a command goes out and a JSON answer comes back. startProbe waits for the greeting and returns a
 * small handle, which the polling helpers use to repeat a question until the answer fits or time
 * runs out.
 */
#pragma once

#include "Support/SimDesktopSession.h"
#include "Support/WaitFor.h"

#include <nlohmann/json.hpp>

#include <string>

// A session with helpers for the probe application (the tests' apps A, B and C).
class ProbeSession : public TestSupport::SimDesktopSession {
protected:
    struct Probe {
        // Not owned here: copies of the handle refer to the same process. A default-made handle
        // has none and must not be asked.
        TestSupport::SessionProcess *process = nullptr;
        pid_t pid = 0;

        nlohmann::json ask(const std::string &command) const {
            return nlohmann::json::parse(process->ask(command, std::chrono::seconds(5)));
        }
    };

    Probe startProbe(const std::string &bundle, const std::map<std::string, std::string> &environment = {},
                     const std::filesystem::path &executable = SIMDESK_PROBE) {
        auto &process = start(executable, {"--bundle", bundle}, environment);
        // The first line is a greeting or an error object, so both silence and a reported failure
        // become exceptions that carry the cause.
        const auto ready = process.readLine(std::chrono::seconds(10));
        if (!ready)
            throw std::runtime_error("the probe did not start: " + process.standardError());
        const auto hello = nlohmann::json::parse(*ready);
        if (!hello.contains("ready"))
            throw std::runtime_error("the probe failed: " + *ready);
        return {&process, hello["ready"].get<pid_t>()};
    }

    // Asks until `predicate` holds for the answer (the desktop routes asynchronously).
    static nlohmann::json askUntil(const Probe &probe, const std::string &command,
                                   const std::function<bool(const nlohmann::json &)> &predicate,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        nlohmann::json answer;
        // The result of the wait is dropped. After a timeout the last answer is returned although
        // the predicate does not hold, so callers still have to check it.
        TestSupport::waitFor(
            [&] {
                answer = probe.ask(command);
                return predicate(answer);
            },
            timeout);
        return answer;
    }
    static nlohmann::json seenUntil(const Probe &probe, std::size_t count,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        // `seen` empties the probe's record, so the answers are collected here. The result can
        // hold more than `count` events, or fewer after a timeout.
        nlohmann::json all = nlohmann::json::array();
        TestSupport::waitFor(
            [&] {
                for (const auto &e : probe.ask("seen"))
                    all.push_back(e);
                return all.size() >= count;
            },
            timeout);
        return all;
    }
    static std::vector<std::int64_t> codes(const nlohmann::json &seen) {
        std::vector<std::int64_t> out;
        for (const auto &e : seen)
            out.push_back(e["code"].get<std::int64_t>());
        return out;
    }
};

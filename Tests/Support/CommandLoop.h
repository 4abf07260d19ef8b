#pragma once

// The line protocol of the Qt test fixtures: one JSON command per line on standard input, one
// JSON answer per line on standard output, "ready" once the loop runs; end of input quits.

#include <QCoreApplication>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <utility>

namespace TestSupport {

template <typename Handler> int serveCommands(QCoreApplication &app, Handler handler) {
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string buffer;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        buffer.append(chunk, std::size_t(n));
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            nlohmann::json answer;
            try {
                answer = handler(nlohmann::json::parse(line));
            } catch (const std::exception &e) {
                answer = {{"error", e.what()}};
            }
            std::cout << answer.dump() << std::endl;
        }
    });
    std::cout << nlohmann::json{{"ready", true}}.dump() << std::endl;
    return app.exec();
}

} // namespace TestSupport

#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace SimDesktopAppKit {

// Watches one request file in a folder and calls back on each completed write of it: a rewrite with
// the same content counts again, and so does a file renamed into place. The callback runs on the
// watcher's own thread with the file's content; the watcher never deletes the file.
class RequestWatcher {
public:
    // Throws std::invalid_argument for a name with "/" (or empty, "." or ".."), std::runtime_error
    // when the folder cannot be watched.
    RequestWatcher(const std::filesystem::path &folder, const std::string &name,
                   std::function<void(const std::string &content)> callback);
    ~RequestWatcher();
    RequestWatcher(const RequestWatcher &) = delete;
    RequestWatcher &operator=(const RequestWatcher &) = delete;

private:
    void run();

    std::filesystem::path file_;
    std::string name_;
    std::function<void(const std::string &)> callback_;
    int inotify_ = -1;
    int wake_ = -1; // eventfd that ends the thread
    std::thread thread_;
};

} // namespace SimDesktopAppKit

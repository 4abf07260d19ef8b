/*
 * Formats each log entry as one time-stamped line and appends it to the file that open() chose;
 * until open() succeeds, write() drops entries silently.
 */
#include "SimDesktop/Server/Loop/Logger.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SimDesktop {

void Logger::open(const std::filesystem::path &file) {
    path_ = file;
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The mode given to open() counts only when it creates the file, so an existing one is set to
    // 0600 here.
    if (fd_ >= 0)
        ::fchmod(fd_, 0600);
}

void Logger::write(std::int32_t pid, const std::string &subsystem, const std::string &category,
                   const std::string &level, const std::string &message) {
    if (fd_ < 0)
        return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[64];
    std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(ms));
    std::string line = std::string(stamp) + " " + std::to_string(pid) + " " + subsystem + " " + category +
                       " " + level + " " + message;
    // A message of several lines stays one entry: two lines "a" and "b" are logged as "a b".
    for (char &c : line)
        if (c == '\n')
            c = ' ';
    line += '\n';
    (void)!::write(fd_, line.data(), line.size());
}

} // namespace SimDesktop

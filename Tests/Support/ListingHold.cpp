#include "Support/ListingHold.h"

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace TestSupport {

ListingHold::ListingHold(std::filesystem::path folder, Point point)
    : pipe_(std::move(folder) / (point == Point::start ? ".listing-held" : ".listing-held-at-end")) {
    if (::mkfifo(pipe_.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the hold " + pipe_.string());
}

ListingHold::~ListingHold() {
    release();
}

// The writing end opens without waiting only while a reader has the pipe open: a reading reached
// the hold. Kept open, it holds every reading until closed.
bool ListingHold::reached() {
    if (holding_ < 0)
        holding_ = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return holding_ >= 0;
}

// Moved out of the readings' way before its writing end closes, so no reading starts to wait on it
// after this; one that found it just before and is still opening it is let through by a last
// writer, opened a few times over a moment, before the pipe goes.
void ListingHold::release() {
    if (pipe_.empty())
        return;
    const std::filesystem::path gone = pipe_.string() + "-released";
    if (::rename(pipe_.c_str(), gone.c_str()) == 0) {
        for (int i = 0; i < 20; ++i) {
            if (const int last = ::open(gone.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); last >= 0)
                ::close(last);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::unlink(gone.c_str());
    }
    if (holding_ >= 0)
        ::close(std::exchange(holding_, -1));
    pipe_.clear();
}

} // namespace TestSupport

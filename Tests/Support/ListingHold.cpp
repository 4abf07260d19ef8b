#include "Support/ListingHold.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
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

// A byte left in the pipe lets every reading that has it open go on, and stays there for one that
// opens it before it leaves the folder; one that comes later finds no hold. Nothing is timed, so a
// reading held up between finding the pipe and opening it never waits for good.
void ListingHold::release() {
    if (pipe_.empty())
        return;
    const int last = ::open(pipe_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A byte always fits in an empty pipe.
    if (last >= 0) [[maybe_unused]]
        const ssize_t wrote = ::write(last, "x", 1);
    ::unlink(pipe_.c_str());
    if (last >= 0)
        ::close(last);
    if (holding_ >= 0)
        ::close(std::exchange(holding_, -1));
    pipe_.clear();
}

} // namespace TestSupport

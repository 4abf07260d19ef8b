/*
 * Holds, fails or lets through coordinated file requests before they reach the wrapped
 * coordination. Each request makes a Passage whose constructor waits for the gate and whose
 * destructor reports the request gone. One mutex guards the folder sets and counters, and one
 * condition variable wakes both held requests and `drain`.
 */
#include "GatedCoordination.h"

#include "Base/Error.h"

#include <algorithm>

namespace TavrinStorageTests {

void GatedCoordination::shut(const std::filesystem::path &folder) {
    std::lock_guard lock(mutex_);
    // No wake-up needed: shutting can't release a waiter, and requests already past the gate go
    // on.
    shut_.insert(folder);
}

void GatedCoordination::open(const std::optional<std::filesystem::path> &folder) {
    {
        std::lock_guard lock(mutex_);
        if (folder)
            shut_.erase(*folder);
        else
            shut_.clear();
    }
    changed_.notify_all();
}

void GatedCoordination::fail(const std::filesystem::path &folder) {
    {
        std::lock_guard lock(mutex_);
        failing_.insert(folder);
    }
    changed_.notify_all();
}

void GatedCoordination::recover() {
    std::lock_guard lock(mutex_);
    failing_.clear();
}

void GatedCoordination::drain() {
    // Opened first, since a held request counts as inside and the wait would never end.
    open();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inside_ == 0; });
}

int GatedCoordination::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int GatedCoordination::inside() const {
    std::lock_guard lock(mutex_);
    return inside_;
}

std::vector<std::filesystem::path> GatedCoordination::onTheMainThread() const {
    std::lock_guard lock(mutex_);
    return onTheMainThread_;
}

bool GatedCoordination::coordinateReading(const std::filesystem::path &file,
                                          const std::function<void(const std::filesystem::path &)> &reader) {
    // Lives until the inner call returns or throws; the mutex is free meanwhile, so other requests
    // can pass.
    const Passage passage(*this, file, false);
    return inner().coordinateReading(file, reader);
}

bool GatedCoordination::coordinateWriting(const std::filesystem::path &file,
                                          const std::function<void(const std::filesystem::path &)> &writer) {
    const Passage passage(*this, file, true);
    return inner().coordinateWriting(file, writer);
}

bool GatedCoordination::within(const std::set<std::filesystem::path> &folders,
                               const std::filesystem::path &file) {
    // An empty set matches nothing; "/" matches every absolute path.
    return std::any_of(folders.begin(), folders.end(),
                       [&](const auto &folder) { return file.string().starts_with(folder.string()); });
}

GatedCoordination::Passage::Passage(GatedCoordination &gate, const std::filesystem::path &file, bool writing)
    : gate(gate) {
    std::unique_lock lock(gate.mutex_);
    if (std::this_thread::get_id() == gate.main_)
        gate.onTheMainThread_.push_back(file);
    // Counted before the wait, so `inside` sees held requests too.
    ++gate.inside_;
    gate.changed_.wait(lock, [&] {
        return within(gate.failing_, file) || std::this_thread::get_id() == gate.main_ ||
               !within(gate.shut_, file);
    });
    // Failure comes before the main thread's exemption, so its requests fail as well.
    if (within(gate.failing_, file)) {
        // A constructor that throws gets no destructor call, so the count is given back here and
        // `drain` woken.
        --gate.inside_;
        lock.unlock();
        gate.changed_.notify_all();
        throw Base::Error("NSPOSIXErrorDomain", 57, "共享的服务器已断开连接");
    }
    // Adds 1 for a write, 0 for a read, once admitted, whatever the inner call then returns.
    gate.writes_ += writing;
}

GatedCoordination::Passage::~Passage() {
    {
        std::lock_guard lock(gate.mutex_);
        --gate.inside_;
    }
    gate.changed_.notify_all();
}

} // namespace TavrinStorageTests

/*
 * Puts all work on the configuration folder on one line of file work, so writes, reads and changes
 * of the watch reach the repository in the order they were asked for. The line's repository and
 * monitor sit in a shared `State` that the queued work holds, while the counts, cards and waiting
 * change stay with the writer. A change goes from `write` through `handOver` to the line, and its
 * answer reaches `outputs_` and may send the next one. `use` comes first, since the queued work
 * relies on the repository it sets.
 */
#include "Tavrin/Storage/ConfigurationWriter.h"

#include "Tavrin/Storage/ConfigurationFiles.h"

#include <utility>

namespace Tavrin {

using Quenlar::ConfigurationDocument;

// Carries a write's result back from the line; an empty `failure` means it was written.
struct ConfigurationWriter::Outcome {
    std::exception_ptr failure;
    bool refusedAtTheName = false;
};

ConfigurationWriter::ConfigurationWriter(FileWorkCard &card, Outputs outputs, QObject *parent)
    : QObject(parent), card_(card), outputs_(std::move(outputs)) {}

void ConfigurationWriter::use(std::filesystem::path folder,
                              std::shared_ptr<Quenlar::ConfigurationRepository> repository) {
    folder_ = std::move(folder);
    // The first folder has nothing to leave and keeps the initial line and state; each later one
    // gets fresh ones, so work still queued for the old folder cannot touch the new repository.
    if (folders_++ > 0) {
        // The watch of the folder left ends on its own line, after what it still does there; a
        // change that waited for it is not the new folder's (a move writes what is in force there).
        Platform::FileWork::run(line_, [state = state_] {
            if (state->monitor)
                state->monitor->stop();
        });
        line_ = Platform::FileWork::newLine();
        state_ = std::make_shared<State>();
        waiting_.reset();
        waitingReplaces_.reset();
        handedOver_.reset();
        writes_ = 0;
        for (const auto handle : std::exchange(writeCards_, {}))
            card_.end(handle);
        for (const auto &[key, handle] : std::exchange(reads_, {}))
            card_.end(handle);
        if (idle())
            emit settled();
    }
    // Queued first on a new line, so whatever follows there finds its repository.
    Platform::FileWork::run(
        line_, [state = state_, repository = std::move(repository)] { state->repository = repository; });
}

void ConfigurationWriter::write(ConfigurationDocument document) {
    // One slot, the newest wins: with A being written, B and then C asked for, B is never written
    // by itself.
    waiting_ = std::move(document);
    if (writes_ == 0)
        handOver();
}

void ConfigurationWriter::replace(ConfigurationDocument document, std::filesystem::path backup) {
    // Set before `write`, which may hand over at once. A plain `write` that overtakes a waiting
    // replacement keeps this path, so the backup is still asked for.
    waitingReplaces_ = std::move(backup);
    write(std::move(document));
}

void ConfigurationWriter::adopt(std::string bytes) {
    Platform::FileWork::run(line_, [state = state_, bytes = std::move(bytes)]() mutable {
        state->repository->adopt(std::move(bytes));
        ConfigurationFiles::installSchema(state->repository->url().parent_path());
    });
}

std::optional<ConfigurationDocument> ConfigurationWriter::unwritten() const {
    // The waiting change is the newer of the two.
    return waiting_ ? waiting_ : handedOver_;
}

void ConfigurationWriter::handOver() {
    if (!waiting_)
        return;
    auto document = std::move(*waiting_);
    waiting_.reset();
    auto replacing = std::exchange(waitingReplaces_, std::nullopt);
    handedOver_ = document;
    // Can pass 1, because `beginRead` hands over without waiting: with A on the line and C behind
    // it the count is 2, and A's answer leaves 1, keeps C in `handedOver_` and reports
    // `newerWaits`.
    ++writes_;
    const auto handle = begin("正在保存到", "将在它响应后保存。");
    writeCards_.insert(handle);
    onLine<Outcome>(
        [state = state_, document, replacing] {
            Outcome outcome;
            try {
                if (replacing) {
                    state->repository->replace(document, *replacing);
                    ConfigurationFiles::installSchema(state->repository->url().parent_path());
                } else
                    state->repository->write(document);
            } catch (...) {
                outcome.failure = std::current_exception();
                outcome.refusedAtTheName = state->repository->refusedAtTheName();
            }
            return outcome;
        },
        [this, handle, document, replacing = replacing.has_value(),
         folder = folders_](const Outcome &outcome) {
            // An answer from a folder left tells nothing of the folder in use.
            if (folder != folders_)
                return;
            writeCards_.erase(handle);
            if (--writes_ == 0)
                handedOver_.reset();
            const bool newerWaits = waiting_.has_value() || writes_ > 0;
            if (outcome.failure)
                outputs_.onFailed(document, outcome.failure, outcome.refusedAtTheName, replacing, newerWaits);
            else
                outputs_.onWritten(document, newerWaits);
            // Before `ended`, so a change that waited is already counted when idleness is judged.
            // The count is looked at again because a `write` from within the outputs may have
            // handed over itself.
            if (writes_ == 0)
                handOver();
            ended(handle);
        });
}

// Registering looks at the folder, so it is done on the line; a change made between the last read
// or write and the registration reached no monitor, and only the repository can tell it.
void ConfigurationWriter::watch(
    std::function<std::shared_ptr<Quenlar::ConfigurationFileMonitor>(const std::filesystem::path &)> make,
    std::function<void(bool changedUnseen)> then) {
    const auto handle = beginRead(false);
    onLine<bool>(
        [state = state_, make = std::move(make), writer = std::weak_ptr(alive_)] {
            if (writer.expired())
                return false;
            if (state->monitor)
                state->monitor->stop();
            state->monitor = make(state->repository->url());
            // Started before asking `changedUnseen`, so no gap is left between the two.
            state->monitor->start();
            return state->repository->changedUnseen();
        },
        [this, handle, then = std::move(then)](bool changedUnseen) {
            then(changedUnseen);
            endRead(handle);
        });
}

// Takes the monitor as it comes and does not start it; null just ends the watch.
void ConfigurationWriter::watchWith(std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor) {
    Platform::FileWork::run(line_, [state = state_, monitor = std::move(monitor)] {
        if (state->monitor)
            state->monitor->stop();
        state->monitor = monitor;
    });
}

void ConfigurationWriter::unwatch() {
    watchWith(nullptr);
}

std::uint64_t ConfigurationWriter::beginRead(bool told) {
    // A waiting change goes ahead of the read, which then finds it in the file.
    handOver();
    const auto key = ++readsBegun_;
    reads_[key] = told ? begin("正在读取", "将在它响应后读取。") : 0;
    return key;
}

void ConfigurationWriter::endRead(std::uint64_t key) {
    const auto read = reads_.find(key);
    // `use` has already ended the reads of a folder left; keys are not reused, so a late answer
    // cannot end a newer read.
    if (read == reads_.end())
        return;
    const auto handle = read->second;
    reads_.erase(read);
    ended(handle);
}

std::uint64_t ConfigurationWriter::begin(const std::string &doing, const std::string &later) {
    const auto folder = folder_.string();
    return card_.begin(doing + "“" + folder + "”…", "“" + folder + "”没有响应，" + later, false, true);
}

void ConfigurationWriter::ended(std::uint64_t handle) {
    card_.end(handle);
    if (idle())
        emit settled();
}

} // namespace Tavrin

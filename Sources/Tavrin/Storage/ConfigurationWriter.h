#pragma once

#include "Platform/FileWork.h"
#include "Platform/RunLoop.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/Runtime/ConfigurationFileMonitor.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"
#include "Tavrin/Storage/FileWorkCard.h"

#include <QFuture>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Tavrin {

// The one line of file work of the configuration folder in use: its writes and the reads that must
// come in order with them (the start's, a reload's, a re-read's), and the watch on its file. The
// folder may be a share that answers late or never, and the main thread answers the keyboard tap,
// so the main thread only hands work over and takes the answers. Writes go one at a time: the
// changes made while one waits are kept and only the newest is handed over next, so an older never
// lands after a newer and none is lost. Meanwhile the card names the folder being written or read
// and, after a while, that it does not answer.
//
// The repository in use and the monitor belong to the line: only work that runs there touches them
// (the main thread hands them over and never uses them). The rest is main thread only.
class ConfigurationWriter : public QObject {
    Q_OBJECT

public:
    struct Outputs {
        // A write came back; `newerWaits`: a later change is to be written next.
        std::function<void(const Quenlar::ConfigurationDocument &document, bool newerWaits)> onWritten;
        // A write failed: what failed, whether for what stood at the name, whether it replaced the file,
        // and whether a later change is to be written next.
        std::function<void(const Quenlar::ConfigurationDocument &document, std::exception_ptr failure,
                           bool refusedAtTheName, bool replacing, bool newerWaits)>
            onFailed;
    };

    ConfigurationWriter(FileWorkCard &card, Outputs outputs, QObject *parent = nullptr);

    // `folder` is the folder later work goes to, through `repository`, which the line owns from now.
    void use(std::filesystem::path folder, std::shared_ptr<Quenlar::ConfigurationRepository> repository);
    // How many folders were put in use: an answer about an earlier one is about a folder left.
    std::uint64_t folders() const { return folders_; }
    // `document` is written once the writes handed over before it came back.
    void write(Quenlar::ConfigurationDocument document);
    // The file in use holds `bytes`, which a read found and the main thread put in force: a write
    // from now on goes only over them. A read never takes what it found by itself, since a later act
    // of the person may leave it unused, and a change must not then pass over an edit it never saw.
    void adopt(std::string bytes);
    // The same, replacing the file whatever it holds, after copying it to `backup` (an import): a
    // change made before it is handed over is written in its place the same way, since the file it
    // would write over is still the one the import replaces.
    void replace(Quenlar::ConfigurationDocument document, std::filesystem::path backup);
    // The newest change not known to be written (waiting, or handed over without an answer).
    std::optional<Quenlar::ConfigurationDocument> unwritten() const;
    // Nothing is being written or read, nor waits to be.
    bool idle() const { return writes_ == 0 && !waiting_ && reads_.empty(); }

    // `work` with the repository in use, on the line after everything handed over before (a change
    // that waits is handed over first, so a read sees it), while the card says the folder is read;
    // `then` takes its answer on the main thread. `work` must not throw.
    template <class T, class Then>
    void read(std::function<T(Quenlar::ConfigurationRepository &repository)> work, Then then) {
        const auto handle = beginRead();
        onLine<T>(reading(std::move(work)), [this, handle, then = std::move(then)](const T &answer) {
            then(answer);
            endRead(handle);
        });
    }
    // The same, its answer as a future that always finishes (whether or not the writer still lives),
    // for a coroutine to await.
    // The read ends on the main thread before the future finishes.
    template <class T>
    QFuture<T> answer(std::function<T(Quenlar::ConfigurationRepository &repository)> work) {
        const auto handle = beginRead();
        return Platform::FileWork::answer<T>(
            line_, [work = reading(std::move(work)), writer = std::weak_ptr(alive_), this, handle] {
                auto answer = work();
                Platform::RunLoop::performOnMain([writer, this, handle] {
                    if (!writer.expired())
                        endRead(handle);
                });
                return answer;
            });
    }

    // The file in use watched, from after the work handed over before, by a monitor `make` makes and
    // registers on the line (the one it replaces stopped there); `then` is told on the main thread
    // whether the file changed before the watch began, since it was last read or written. Not told
    // on the card: it is nothing the person asked for.
    void watch(
        std::function<std::shared_ptr<Quenlar::ConfigurationFileMonitor>(const std::filesystem::path &)> make,
        std::function<void(bool changedUnseen)> then);
    // The file in use watched by `monitor`, started already by the line that last looked at the
    // file; it is the line's from now (the one it replaces stopped there).
    void watchWith(std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor);
    // The watch ends on the line.
    void unwatch();

signals:
    // Everything handed over came back and nothing waits.
    void settled();

private:
    struct Outcome;
    // What only the line touches.
    struct State {
        std::shared_ptr<Quenlar::ConfigurationRepository> repository;
        std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor;
    };

    // A read nobody waits for once the writer is gone is not begun: a quit starts nothing on a share,
    // and what it would read through may be gone with its owner.
    template <class T>
    std::function<T()> reading(std::function<T(Quenlar::ConfigurationRepository &repository)> work) const {
        return [state = state_, work = std::move(work), writer = std::weak_ptr(alive_)] {
            return writer.expired() ? T{} : work(*state->repository);
        };
    }
    // `work` on the line; `then` takes its answer on the main thread, always through the main
    // thread's queue (never within the call that handed the work over, however soon it answered),
    // and only while the writer lives.
    template <class T, class Then> void onLine(std::function<T()> work, Then then) {
        Platform::FileWork::run(
            line_, [work = std::move(work), then = std::move(then), writer = std::weak_ptr(alive_)] {
                Platform::RunLoop::performOnMain([answer = work(), then, writer] {
                    if (!writer.expired())
                        then(answer);
                });
            });
    }
    void handOver();
    // A read begins; `told`: the card names it (a watch being set up tells nothing). The answer
    // is the read's key for `endRead`.
    std::uint64_t beginRead(bool told = true);
    void endRead(std::uint64_t handle);
    std::uint64_t begin(const std::string &doing, const std::string &later);
    void ended(std::uint64_t handle);

    FileWorkCard &card_;
    const Outputs outputs_;
    // The line and what only it touches, of the folder in use: a folder left keeps its own line, so
    // one that does not answer holds nothing of the next.
    std::string line_ = Platform::FileWork::newLine();
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // Held weakly by what comes back to the main thread without a context object.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>();
    std::filesystem::path folder_;
    std::uint64_t folders_ = 0;
    std::optional<Quenlar::ConfigurationDocument> waiting_;
    // Where the file the waiting document replaces is copied; none for a write over the expected bytes.
    std::optional<std::filesystem::path> waitingReplaces_;
    // The newest document handed over and not answered yet, and how many are.
    std::optional<Quenlar::ConfigurationDocument> handedOver_;
    std::size_t writes_ = 0;
    // The card's lines of the folder in use: a folder left is no longer told.
    std::set<std::uint64_t> writeCards_;
    // The reads of the folder in use under way, each with its card's line (0: none).
    std::map<std::uint64_t, std::uint64_t> reads_;
    std::uint64_t readsBegun_ = 0;
};

} // namespace Tavrin

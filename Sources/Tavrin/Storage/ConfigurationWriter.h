#pragma once

#include "Platform/FileWork.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"
#include "Tavrin/Storage/FileWorkCard.h"

#include <QFuture>
#include <QObject>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// The one line of file work of the configuration folder in use: its writes and the reads that must
// come in order with them (the start's, a reload's, a re-read's). The folder may be a share that
// answers late or never, and the main thread answers the keyboard tap, so the main thread only hands
// work over and takes the answers. Writes go one at a time: the changes made while one waits are kept
// and only the newest is handed over next, so an older never lands after a newer and none is lost.
// Meanwhile the card names the folder being written or read and, after a while, that it does not
// answer. Main thread only; the repository it is given is used on the line from then on.
class ConfigurationWriter : public QObject {
    Q_OBJECT

public:
    struct Outputs {
        // A write came back; `newerWaits`: a later change is to be written next.
        std::function<void(const Quenlar::ConfigurationDocument &document, bool newerWaits)> onWritten;
        // A write failed: what failed, whether for what stood at the name, and whether a later change
        // is to be written next.
        std::function<void(const Quenlar::ConfigurationDocument &document, std::exception_ptr failure,
                           bool refusedAtTheName, bool newerWaits)>
            onFailed;
    };

    ConfigurationWriter(FileWorkCard &card, Outputs outputs, QObject *parent = nullptr);

    // The repository later work goes to (a move put another folder in use).
    void use(std::shared_ptr<Quenlar::ConfigurationRepository> repository);
    // `document` is written once the writes handed over before it came back.
    void write(Quenlar::ConfigurationDocument document);
    // The newest change not known to be written (waiting, or handed over without an answer).
    std::optional<Quenlar::ConfigurationDocument> unwritten() const;
    // Nothing is being written or read, nor waits to be.
    bool idle() const { return writes_ == 0 && !waiting_ && reads_ == 0; }

    // `work` with the repository in use, on the line after everything handed over before (a change
    // that waits is handed over first, so a read sees it), while the card says the folder is read;
    // `then` takes its answer on the main thread. `work` must not throw.
    template <class T, class Then>
    void read(std::function<T(Quenlar::ConfigurationRepository &repository)> work, Then then) {
        handOver();
        ++reads_;
        const auto handle = begin("正在读取", "将在它响应后读取。");
        Platform::FileWork::answer<T>(line_, [repository = repository_, work = std::move(work)] {
            return work(*repository);
        }).then(this, [this, handle, then = std::move(then)](const T &answer) {
            --reads_;
            then(answer);
            ended(handle);
        });
    }

signals:
    // Everything handed over came back and nothing waits.
    void settled();

private:
    struct Outcome;

    void handOver();
    std::uint64_t begin(const std::string &doing, const std::string &later);
    void ended(std::uint64_t handle);

    FileWorkCard &card_;
    const Outputs outputs_;
    const std::string line_ = Platform::FileWork::newLine();
    std::shared_ptr<Quenlar::ConfigurationRepository> repository_;
    std::optional<Quenlar::ConfigurationDocument> waiting_;
    // The newest document handed over and not answered yet, and how many are.
    std::optional<Quenlar::ConfigurationDocument> handedOver_;
    std::size_t writes_ = 0;
    std::size_t reads_ = 0;
};

} // namespace Tavrin

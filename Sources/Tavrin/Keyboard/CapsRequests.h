#pragma once

#include "Tavrin/Keyboard/CapsRemapper.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace Tavrin {

// The switches of the Caps Lock mapping, run through the remapper one at a time: a request that
// arrives while one runs replaces any still waiting, so a burst of switches (a slider's steps, a
// row of clicks) ends in the last one's state with at most one tool run in flight.
//
// Main thread only. The remapper outlives this object, and its owner waits (`wait`) before either
// goes.
class CapsRequests : public QObject {
    Q_OBJECT

public:
    // What the queue tells its owner, given at construction; may be empty.
    struct Outputs {
        // After each run: the state asked for and why the run failed (none when it did not).
        std::function<void(bool enabled, std::optional<std::string> failure)> onRun;
    };

    CapsRequests(CapsRemapper &remapper, Outputs outputs, QObject *parent = nullptr);

    // Asks for the mapping on or off; runs at once unless a run is in flight.
    void request(bool enabled);
    // Drops the waiting request and waits, on a nested event loop, for the run in flight.
    void wait();
    bool running() const { return running_; }

signals:
    // The requests in flight are done.
    void idle();

private:
    QCoro::Task<void> run();

    CapsRemapper &remapper_;
    const Outputs outputs_;
    // The latest state asked for and not yet run.
    std::optional<bool> wanted_;
    bool running_ = false;
};

} // namespace Tavrin

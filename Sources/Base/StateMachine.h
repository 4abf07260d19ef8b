#pragma once

#include "Base/EnumTable.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace Base {

// A state's row in its engine's table of names (`StateNames`), in declaration order.
template <typename State> struct StateName {
    State value;
    std::string_view rawValue;
};

template <typename State, std::size_t N> using StateNames = EnumTable<StateName<State>, N>;

// The state of a run-time engine, moved only by `enter`, which names what moved it (the event or
// the timer, a short word that stays the same) in one debug line through the engine's log:
// "event=state from=idle on=buttonDown to=pressed". A misbehaving live session so tells both where
// the engine went and why.
//
// Not synchronised: an engine whose state is read on several threads moves it under its own lock
// with `move` and logs the transition with `log` once the lock is released.
template <typename State> class StateMachine {
public:
    // What one `enter` did; `from` and `to` are the same when the state entered was the current one.
    struct Transition {
        State from;
        State to;
        std::string_view cause;
        bool moved() const { return from != to; }
    };
    using Log = std::function<void(const std::string &line)>;

    // `names` outlives the machine (a table of static storage).
    template <std::size_t N>
    StateMachine(const StateNames<State, N> &names, State initial, Log log)
        : name_([&names](State state) { return names[state].rawValue; }), state_(initial),
          log_(std::move(log)) {}

    State current() const { return state_; }

    // Moves to `next` and logs the move; the previous state. Entering the current state logs nothing.
    // `cause` is a literal: the transition keeps it as a view.
    State enter(State next, std::string_view cause) {
        const Transition transition = move(next, cause);
        log(transition);
        return transition.from;
    }

    // `enter` in its two halves.
    Transition move(State next, std::string_view cause) { return {std::exchange(state_, next), next, cause}; }
    void log(const Transition &transition) const {
        if (transition.moved() && log_)
            log_(line(transition));
    }

    std::string line(const Transition &transition) const {
        std::string text = "event=state from=";
        text += name_(transition.from);
        text += " on=";
        text += transition.cause;
        text += " to=";
        text += name_(transition.to);
        return text;
    }

private:
    std::function<std::string_view(State)> name_;
    State state_;
    Log log_;
};

} // namespace Base

#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tavrin {

// How a bound control reaches its model value: `read` answers the value the model holds now,
// `write` hands the model a new one through its own operation. The control never keeps a value of
// its own: after every write it reads again, so a write the model refuses (or changes) snaps back.
template <typename T> struct Binding {
    std::function<T()> read;
    std::function<void(const T &)> write;
};

// One choice of a segmented control or a combo: the stored value and its shown title.
struct Choice {
    std::string value;
    std::string title;
};
using Choices = std::vector<Choice>;

// Re-reads `control` whenever `model` emits `signal`, for as long as the control lives.
template <typename Control, typename Model, typename Signal>
Control *follow(Control *control, Model *model, Signal signal) {
    QObject::connect(model, signal, control, [control] { control->refresh(); });
    return control;
}

} // namespace Tavrin

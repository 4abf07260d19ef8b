#pragma once

// Contact frames written as scripts: fingers land, move, lift at given times; the gestures that come
// out are listed as "@time title", so a case reads as the behaviour it checks.

#include "Trelkit/GestureEngine.h"
#include "Trelkit/Recognizer.h"

#include <sstream>
#include <string>
#include <vector>

namespace TrelkitTests {

using Trelkit::Touch;
using Touches = std::vector<Touch>;

// n fingers in a row at height y, from x0 to the right, identifiers from firstId.
inline Touches row(int n, double x0 = 0.3, double gap = 0.1, double y = 0.5, Touch::Id firstId = 1) {
    Touches touches;
    for (int i = 0; i < n; ++i)
        touches.push_back({firstId + i, x0 + gap * i, y});
    return touches;
}

inline Touches shifted(Touches touches, double dx, double dy) {
    for (auto &t : touches) {
        t.x += dx;
        t.y += dy;
    }
    return touches;
}

inline Touches without(Touches touches, Touch::Id id) {
    std::erase_if(touches, [id](const Touch &t) { return t.id == id; });
    return touches;
}

inline Touches with(Touches touches, Touch touch) {
    touches.push_back(touch);
    return touches;
}

class Script {
public:
    struct Step {
        enum Kind { frame, flush, click } kind;
        double time;
        Touches touches;
    };

    Script &frame(double time, Touches touches) {
        steps.push_back({Step::frame, time, std::move(touches)});
        return *this;
    }
    Script &lift(double time) { return frame(time, {}); }
    // k frames dt apart after t0, moving `from` step by step until it is shifted by (dx, dy).
    Script &move(double t0, double dt, int k, const Touches &from, double dx, double dy) {
        for (int i = 1; i <= k; ++i)
            frame(t0 + dt * i, shifted(from, dx * i / k, dy * i / k));
        return *this;
    }
    Script &flush(double time) {
        steps.push_back({Step::flush, time, {}});
        return *this;
    }
    Script &click(double time) {
        steps.push_back({Step::click, time, {}});
        return *this;
    }

    std::vector<Step> steps;
};

inline std::string format(double time, const Trelkit::Gesture &gesture) {
    std::ostringstream out;
    out << "@" << time << " " << gesture.title();
    return out.str();
}

inline void append(std::string &text, const std::string &item) {
    text += text.empty() ? item : ", " + item;
}

inline std::string play(Trelkit::Recognizer &recognizer, const Script &script) {
    std::string text;
    for (const auto &step : script.steps)
        if (auto gesture = recognizer.feed(step.touches, step.time))
            append(text, format(step.time, *gesture));
    return text;
}

inline std::string play(Trelkit::GestureEngine &engine, const Script &script) {
    std::string text;
    for (const auto &step : script.steps) {
        std::vector<Trelkit::Gesture> gestures;
        switch (step.kind) {
        case Script::Step::frame:
            gestures = engine.feed(step.touches, step.time);
            break;
        case Script::Step::flush:
            gestures = engine.flush(step.time);
            break;
        case Script::Step::click:
            if (auto gesture = engine.click())
                gestures.push_back(*gesture);
            break;
        }
        for (const auto &gesture : gestures)
            append(text, format(step.time, gesture));
    }
    return text;
}

} // namespace TrelkitTests

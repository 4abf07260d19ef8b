#pragma once

#include "Base/SerialWorker.h"

#include <QFont>
#include <QImage>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VontrelCore {

// The tiles' names, drawn ahead off the main thread into images that the panel's paint only places.
// Drawing a name in a script not drawn before finds, loads and shapes a fallback font for it, about a
// second for two dozen scripts on a busy machine, and Qt keeps the fonts it loaded for the thread
// that loaded them: drawing the names once on another thread leaves the main thread's first paint
// as slow as before. So the whole drawing of a name (elision included) runs on the worker, at start
// and at each launch, as the initials are worked out.
//
// Main thread only; the work shares only the finished images with it, under a lock never held while
// a name is drawn, so the main thread never waits on it. Qt's font database has one lock for every
// thread, taken by each lookup of a font, and held while a font is loaded: names drawn by a pool,
// whose threads each load the fonts again, kept the main thread from laying out its own text for a
// tenth of a second or more at each burst of launches. One drawing thread loads each font once.
class SwitcherNames {
public:
    // Runs a piece of work off the main thread; by default one thread of the object's own, so the
    // fonts loaded for the first names serve every name after them.
    using Worker = std::function<void(std::function<void()>)>;

    // Names drawn in white with `font`, centred and elided in the middle to `width` points.
    SwitcherNames(const QFont &font, int width, Worker worker = {});
    // Work in flight ends after the name at hand, which is waited for (a drawing cannot be cut
    // short); the rest is abandoned.
    ~SwitcherNames();
    SwitcherNames(const SwitcherNames &) = delete;
    SwitcherNames &operator=(const SwitcherNames &) = delete;

    // Called on the main thread once names asked for are drawn.
    void onDrawn(std::function<void()> drawn);
    // Starts drawing, for a display of that scale, the names neither drawn nor asked for yet.
    void prepare(const std::vector<std::string> &names, double scale);
    // Never waits: the name's image once drawn, else a null image (and the name is asked for).
    QImage image(const std::string &name, double scale);
    bool knows(const std::string &name, double scale) const;

private:
    struct Drawn;
    using Key = std::pair<std::string, double>;

    QString font_;
    int width_;
    std::unique_ptr<Base::SerialWorker> thread_; // when no worker was given
    Worker worker_;
    std::shared_ptr<Drawn> drawn_;
    std::set<Key> asked_;
};

} // namespace VontrelCore

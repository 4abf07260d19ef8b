#pragma once

#include "Tavrin/Settings/Kit/LineEditHistory.h"

#include <QString>

#include <memory>
#include <optional>

class QKeyEvent;
class QLineEdit;

namespace Tavrin {

// What a key does in the toolkit's line edit, tried on a line edit of its own that is never shown.
// A one-line field that shows a piece of a long text learns from it what a key that stopped at the
// piece's end does (goes to an end of the line, goes by words), whatever key the scheme binds to
// that move, and carries it out over the whole text itself.
class LineKeyTrial {
public:
    struct Outcome {
        QString text;
        LineEditHistory::Caret caret;
    };

    LineKeyTrial();
    ~LineKeyTrial();
    LineKeyTrial(const LineKeyTrial &) = delete;
    LineKeyTrial &operator=(const LineKeyTrial &) = delete;

    // The key pressed in `text` with `caret`.
    Outcome run(const QString &text, const LineEditHistory::Caret &caret, const QKeyEvent &key);
    // Where the key takes the caret wherever it stands, moving or deleting on its way: true for the
    // end of the line, false for its start; nothing for a key that goes by characters or words.
    std::optional<bool> toAnEnd(const QKeyEvent &key);
    // Whether the key moves, selects or deletes by words (else by characters, where it goes by
    // neither to an end).
    bool byWords(const QKeyEvent &key);
    // Whether the key selects as it moves (else it moves the caret alone).
    bool selects(const QKeyEvent &key);

private:
    std::unique_ptr<QLineEdit> line_;
};

} // namespace Tavrin

#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace Tavrin {

// The undo history of a one-line field over its whole text, kept by the rules the toolkit's line
// edit keeps its own by, so that a field showing a piece of a long text undoes as a plain one does.
// An edit is a run of insertions or removals in the text's places; one undo takes back every run
// back to the last time the caret moved by itself, or to where typing meets a removal; a selection
// typed over comes back with its text. A redo replays what the undo took back.
class LineEditHistory {
public:
    // The cursor and the selection [selectionStart, selectionEnd) (empty: none), in the text's places.
    struct Caret {
        qsizetype cursor = 0;
        qsizetype selectionStart = 0;
        qsizetype selectionEnd = 0;
        bool operator==(const Caret &) const = default;
    };
    enum class Removal { backspace, forwardDelete, selection };

    // The caret moved or the selection changed other than by an edit: what follows is a new step.
    void separate() { separate_ = true; }
    // `inserted` put at `at` in place of `removed` (taken away as `how` says); `before`: the caret
    // before the edit.
    void record(qsizetype at, const QString &removed, Removal how, const QString &inserted, Caret before);
    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    // Takes back one step of `text`, answering the caret after it (nothing when there is none).
    std::optional<Caret> undo(QString &text);
    std::optional<Caret> redo(QString &text);
    // A text set from outside (the model's own) starts a new history.
    void clear();

private:
    // In the toolkit's order: the rules below compare kinds by it.
    enum class Kind {
        separator,
        insert,
        remove,
        forwardDelete,
        removeSelection,
        deleteSelection,
        setSelection
    };
    struct Step {
        Kind kind;
        qsizetype at;
        QString text;
        Caret caret; // the caret before a separator or the selection a removal took
    };
    void add(Step step);

    std::vector<Step> steps_;
    std::size_t done_ = 0;
    bool separate_ = false;
};

} // namespace Tavrin

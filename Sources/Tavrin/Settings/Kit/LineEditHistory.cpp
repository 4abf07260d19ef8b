#include "Tavrin/Settings/Kit/LineEditHistory.h"

namespace Tavrin {

void LineEditHistory::add(Step step) {
    steps_.erase(steps_.begin() + qsizetype(done_), steps_.end());
    if (separate_ && done_ > 0 && steps_.back().kind != Kind::separator)
        steps_.push_back({Kind::separator, step.caret.cursor, {}, step.caret});
    separate_ = false;
    steps_.push_back(std::move(step));
    done_ = steps_.size();
}

void LineEditHistory::record(qsizetype at, const QString &removed, Removal how, const QString &inserted,
                             Caret before) {
    if (!removed.isEmpty()) {
        if (how == Removal::selection) {
            // A selection taken away is a step of its own, and an undo selects it again.
            separate();
            add({Kind::setSelection, at, {}, before});
            // With the cursor at the selection's start, an undo leaves it there.
            const bool fromStart =
                before.cursor == before.selectionStart && before.cursor < before.selectionEnd;
            add({fromStart ? Kind::deleteSelection : Kind::removeSelection, at, removed, before});
        } else {
            add({how == Removal::backspace ? Kind::remove : Kind::forwardDelete, at, removed, before});
        }
    }
    if (!inserted.isEmpty())
        add({Kind::insert, at, inserted, {at, at, at}});
}

std::optional<LineEditHistory::Caret> LineEditHistory::undo(QString &text) {
    if (!canUndo())
        return std::nullopt;
    Caret caret;
    while (done_ > 0) {
        const Step &step = steps_[--done_];
        switch (step.kind) {
        case Kind::separator:
            continue;
        case Kind::insert:
            text.remove(step.at, step.text.size());
            caret = {step.at, step.at, step.at};
            break;
        case Kind::setSelection:
            caret = step.caret;
            break;
        case Kind::remove:
        case Kind::removeSelection:
            text.insert(step.at, step.text);
            caret.cursor = caret.selectionStart = caret.selectionEnd = step.at + step.text.size();
            break;
        case Kind::forwardDelete:
        case Kind::deleteSelection:
            text.insert(step.at, step.text);
            caret = {step.at, step.at, step.at};
            break;
        }
        // Typing and a removal of characters are steps of their own; the removal of a selection
        // goes with what was typed over it, up to where the caret had moved before.
        if (done_ > 0) {
            const Kind next = steps_[done_ - 1].kind;
            if (next != step.kind && next < Kind::removeSelection &&
                (step.kind < Kind::removeSelection || next == Kind::separator))
                break;
        }
    }
    return caret;
}

std::optional<LineEditHistory::Caret> LineEditHistory::redo(QString &text) {
    if (!canRedo())
        return std::nullopt;
    Caret caret;
    while (done_ < steps_.size()) {
        const Step &step = steps_[done_++];
        switch (step.kind) {
        case Kind::separator:
            // Where the caret stood before the next step, which a redo that stops here did not take:
            // the caret stays where the last step put it.
            break;
        case Kind::setSelection:
            caret = step.caret;
            break;
        case Kind::insert:
            text.insert(step.at, step.text);
            caret.cursor = caret.selectionStart = caret.selectionEnd = step.at + step.text.size();
            break;
        case Kind::remove:
        case Kind::forwardDelete:
        case Kind::removeSelection:
        case Kind::deleteSelection:
            text.remove(step.at, step.text.size());
            caret = {step.at, step.at, step.at};
            break;
        }
        if (done_ < steps_.size()) {
            const Kind next = steps_[done_].kind;
            if (next != step.kind && step.kind < Kind::removeSelection && next != Kind::separator &&
                (next < Kind::removeSelection || step.kind == Kind::separator))
                break;
        }
    }
    return caret;
}

void LineEditHistory::clear() {
    steps_.clear();
    done_ = 0;
    separate_ = false;
}

} // namespace Tavrin

#pragma once

#include <QString>

namespace Platform {

// A text area whose text is more than its document's plain text (line breaks kept as written, a
// long paragraph laid out in pieces): the desktop's Accessibility bridge reads its value and types
// a value given through Accessibility here instead of through the document.
class HeldTextArea {
public:
    virtual ~HeldTextArea() = default;
    // The text as the area holds it, every line break as written.
    virtual QString heldText() const = 0;
    // What it holds between two places of its document: a line break as written, the join of two
    // pieces of a paragraph as nothing. The bridge reads a selection and finds places by it.
    virtual QString heldBetween(int from, int to) const = 0;
    // `text` typed over all the area holds, as one edit that one undo takes back; false when the
    // area did not take it exactly.
    virtual bool typeOverAll(const QString &text) = 0;
};

} // namespace Platform

#pragma once

#include <QString>

#include <utility>

namespace Platform {

// A one-line field that lays out only a piece of the text it holds: the desktop's Accessibility
// bridge reads its text and its selection, and selects, in places of the whole text (UTF-16 units).
class HeldTextField {
public:
    virtual ~HeldTextField() = default;
    virtual QString heldText() const = 0;
    // Where the piece in view starts in the held text.
    virtual qsizetype heldPieceStart() const = 0;
    // The selection, or the caret as an empty one, in places of the held text.
    virtual std::pair<qsizetype, qsizetype> heldSelection() const = 0;
    // Selects [from, to) of the held text, the piece around its end in view; a range over the whole
    // text is the field's select-all, the same as its keys'. False for a range outside the text.
    virtual bool selectHeld(qsizetype from, qsizetype to) = 0;
};

} // namespace Platform

#pragma once

#include <QString>

#include <utility>

namespace Platform {

// A selectable text that is read as other than it draws (a note read as stored, not as wrapped for
// drawing): the desktop's Accessibility bridge reads its selection in places of the text it is
// read as, its AXValue (UTF-16 units).
class ReadSelection {
public:
    virtual ~ReadSelection() = default;
    // The text read.
    virtual QString readText() const = 0;
    // The selection within it, an empty one where nothing is selected.
    virtual std::pair<qsizetype, qsizetype> readSelection() const = 0;
};

} // namespace Platform

#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace Tavrin {

// What a paste (or a drop) of `source` puts in a field: its text, none when it holds no text or an
// empty one. The platform's fields do nothing on a paste of nothing, where the toolkit's would
// erase their selection; every field of the settings takes what it pastes from here. A text longer
// than a saved configuration holds is refused too, told through `PasteboardRefusals`, judged by the size
// the pasteboard tells before the text itself is brought, so it costs the main thread nothing.
std::optional<QString> pastedText(const QMimeData *source);
// The same of what the pasteboard holds now.
std::optional<QString> pastedText();

} // namespace Tavrin

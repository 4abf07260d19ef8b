#include "Tavrin/Settings/Kit/KeptText.h"

namespace Tavrin {

QString keptText(std::string_view utf8) {
    // The toolkit's fast conversion takes a leading U+FEFF for a byte-order mark and drops it; the
    // one that keeps it decodes several times slower (a note of megabytes opens in its time).
    static constexpr std::string_view mark = "\xEF\xBB\xBF";
    qsizetype marks = 0;
    while (utf8.starts_with(mark)) {
        utf8.remove_prefix(mark.size());
        ++marks;
    }
    const QString rest = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return marks ? QString(marks, QChar(0xFEFF)) + rest : rest;
}

} // namespace Tavrin

#pragma once

// The pasteboard's own types beyond plain text, by the names the pasteboard gives them.
namespace SystemValues::PasteboardType {

// The whole text's size in bytes (decimal digits), known before the text itself is brought: a
// program can refuse a text it could not hold without its cost.
inline constexpr const char *TextSize = "application/x-text-size";

} // namespace SystemValues::PasteboardType

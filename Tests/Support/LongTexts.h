#pragma once

#include <string>

namespace TestSupport {

// A note of one character: a consonant under 4 999 spacing marks (15 KB in a document).
std::string oneCharacterUnderMarks();
// `n` characters of Chinese prose without a space or a break of its own.
std::string chineseProse(int n);

} // namespace TestSupport

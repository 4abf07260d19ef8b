#pragma once

#include <string>

namespace TestSupport {

// A note of one character: a consonant under 4 999 spacing marks (15 KB in a document).
std::string oneCharacterUnderMarks();
// `n` characters of Chinese prose without a space or a break of its own.
std::string chineseProse(int n);
// `n` (up to 40 000) characters, each of them once: ideographs, then Hangul syllables, then the
// rarer ideographs, each one UTF-16 unit, so a test sees which of them a change kept.
std::string distinctCharacters(int n);

} // namespace TestSupport

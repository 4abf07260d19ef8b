#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// The session's journals (what was opened, the media keys, the tools' runs) hold the latest entries
// only, and a flood is kept by its start, so no journal outgrows the reply that shows it.
namespace SimDesktop::Journal {

inline constexpr std::size_t Limit = 1000;
inline constexpr std::size_t TextLimit = 8192;

// Appends to a JSON array, dropping the oldest entries past `limit`.
inline void append(nlohmann::json &journal, nlohmann::json entry, std::size_t limit = Limit) {
    if (journal.size() >= limit)
        journal.erase(journal.begin(), journal.begin() + static_cast<long>(journal.size() - limit + 1));
    journal.push_back(std::move(entry));
}

// A text as journaled: its first TextLimit bytes.
inline std::string clipped(const std::string &text) {
    return text.size() <= TextLimit ? text : text.substr(0, TextLimit);
}

} // namespace SimDesktop::Journal

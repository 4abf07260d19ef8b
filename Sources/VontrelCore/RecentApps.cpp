#include "VontrelCore/RecentApps.h"

#include "Base/UserLocale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VontrelCore {

namespace {

// The user's collation order with digits compared as numbers, as a file browser lists names.
std::unique_ptr<icu::Collator> makeNameCollator() {
    // A process started with the C or POSIX locale gets ICU's POSIX collation, which is byte order
    // ("Beta" before "alpha"); nobody sorts names like that, so the root order stands in.
    icu::Locale locale = Base::UserLocale::icuLocale(Base::UserLocale::Category::collation);
    if (std::string_view(locale.getVariant()) == "POSIX")
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

// Comparing sort keys byte by byte is the collator's own order, computed once per name instead of
// once per comparison. Without a collator the UTF-8 bytes (code point order) stand in.
std::string sortKey(const icu::Collator *collator, const std::string &name) {
    if (!collator)
        return name;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    std::string key(64, '\0');
    const auto fill = [&] {
        return collator->getSortKey(text, reinterpret_cast<std::uint8_t *>(key.data()),
                                    static_cast<std::int32_t>(key.size()));
    };
    std::int32_t length = fill();
    if (length > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = fill();
    }
    key.resize(static_cast<std::size_t>(length));
    return key;
}

} // namespace

void RecentApps::activate(std::int32_t id) {
    std::erase(ids_, id);
    ids_.insert(ids_.begin(), id);
}

std::vector<AppEntry> RecentApps::ordered(std::vector<AppEntry> entries) const {
    std::unordered_map<std::int32_t, std::size_t> ranks;
    for (std::size_t rank = 0; rank < ids_.size(); ++rank)
        ranks.emplace(ids_[rank], rank);
    const std::size_t unknownRank = ids_.size();

    struct SortKey {
        std::size_t rank;
        std::string name;
        std::int32_t id;
        auto operator<=>(const SortKey &) const = default;
    };
    const std::unique_ptr<icu::Collator> collator = makeNameCollator();
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (const AppEntry &entry : entries) {
        const auto known = ranks.find(entry.id());
        keys.push_back({known == ranks.end() ? unknownRank : known->second,
                        sortKey(collator.get(), entry.name()), entry.id()});
    }

    // Names the collator calls equal are ordered by id rather than left in their incoming order:
    // "equal names keep their order, identical names go by id" is not a strict weak order once
    // identical and merely equal names meet, and sorting by it is undefined.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

    std::vector<AppEntry> result;
    result.reserve(entries.size());
    for (std::size_t index : order)
        result.push_back(std::move(entries[index]));
    return result;
}

} // namespace VontrelCore

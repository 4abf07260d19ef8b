#pragma once

#include "Base/Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Base {

// The shape every enumeration with data shares: a small class wrapping `enum class Case` (whose
// enumerators count up from 0) and converting to it. The case's number is its declaration index. A
// plain enumeration counting up from 0 (an engine's states) is its own case.
template <typename Enum> constexpr std::size_t enumIndex(Enum value) {
    if constexpr (std::is_enum_v<Enum>)
        return static_cast<std::size_t>(value);
    else
        return static_cast<std::size_t>(static_cast<typename Enum::Case>(value));
}

// For `template <> struct std::hash<T> : Base::EnumHash<T> {};`.
template <typename Enum> struct EnumHash {
    std::size_t operator()(Enum value) const noexcept { return enumIndex(value); }
};

// The data of an enumeration: one row per case, in declaration order, so a case indexes its own row
// and the order that file formats and pickers rely on cannot drift from the enumeration. A row holds
// its case as `value` and its stored form (a name or a number) as `rawValue`; the other fields are the
// type's own.
//
// Tables are built at compile time, and the constructor refuses rows out of declaration order, so
// such a table does not compile.
template <typename Row, std::size_t N> class EnumTable {
public:
    using Enum = std::remove_cv_t<decltype(Row::value)>;
    using RawValue = std::remove_cv_t<decltype(Row::rawValue)>;
    // What a raw value is looked up by: any text, or any integer a decoder may hand in.
    using Key = std::conditional_t<std::is_integral_v<RawValue>, std::int64_t, std::string_view>;

    consteval EnumTable(const Row (&rows)[N]) : EnumTable(rows, std::make_index_sequence<N>()) {}

    constexpr const Row &operator[](Enum value) const { return rows_[enumIndex(value)]; }
    constexpr const std::array<Enum, N> &cases() const { return cases_; }

    // Exact: a raw value that differs in letter case or white space is no case.
    constexpr std::optional<Enum> find(Key rawValue) const {
        for (const Row &row : rows_)
            if (row.rawValue == rawValue)
                return row.value;
        return std::nullopt;
    }

    Json::Value toJson(Enum value) const {
        if constexpr (std::is_integral_v<RawValue>)
            return (*this)[value].rawValue;
        else
            return std::string((*this)[value].rawValue);
    }

    // A present but unknown raw value fails the read with `problem`; it never becomes an absent case.
    Enum fromJson(const Json::Reader &reader, std::string_view problem) const {
        if (const auto value = find(readKey(reader)))
            return *value;
        reader.fail(problem);
    }

private:
    template <std::size_t... Index>
    consteval EnumTable(const Row (&rows)[N], std::index_sequence<Index...>)
        : rows_{rows[Index]...}, cases_{rows[Index].value...} {
        for (std::size_t index = 0; index < N; ++index)
            if (enumIndex(rows_[index].value) != index)
                throw "an enumeration table needs one row per case, in declaration order";
    }

    // Owns the text, which the lookup only views.
    static auto readKey(const Json::Reader &reader) {
        if constexpr (std::is_integral_v<RawValue>)
            return reader.integer<std::int64_t>();
        else
            return reader.string();
    }

    std::array<Row, N> rows_;
    std::array<Enum, N> cases_;
};

} // namespace Base

#pragma once

// The deterministic writer's tokens, for writing a document straight from its models: no value is
// built and freed on the way, and the bytes are those `Json::write` gives for the same value
// (`write` itself runs through this class). 2-space indentation, `"key": value`, raw UTF-8,
// integers in plain decimal, doubles in shortest round-trip form (a whole double without a
// fraction, -0 as 0), `{}` and `[]` for empty containers, no trailing newline.
//
// The caller gives the keys of each object in byte order, as the value writer sorts them. A key
// out of order or repeated, a value where a key is due or a key outside an object throws
// `std::logic_error`: such bytes would no longer be the canonical form of anything. NaN,
// infinities and invalid UTF-8 throw `Error`, as `write` does.

#include "Base/Json.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Base::Json {

class Writer {
public:
    explicit Writer(WriteOptions options = {});

    // Room for the bytes expected, so that a large document is not copied as it grows.
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view key);

    void null();
    void value(bool value);
    void value(std::int64_t value);
    void value(std::uint64_t value);
    void value(double value);
    void value(std::string_view text);
    void value(const std::string &text) { value(std::string_view(text)); }
    void value(const char *text) { value(std::string_view(text)); }
    // Any other integer type, written as the value writer writes it: by its signedness.
    template <std::integral Int>
    requires(!std::same_as<Int, bool> && !std::same_as<Int, std::int64_t> &&
             !std::same_as<Int, std::uint64_t>) void value(Int number) {
        if constexpr (std::is_signed_v<Int>)
            value(static_cast<std::int64_t>(number));
        else
            value(static_cast<std::uint64_t>(number));
    }

    template <typename T> void member(std::string_view name, const T &field) {
        key(name);
        value(field);
    }
    // Left out when absent, as the models' values leave out their absent optionals.
    template <typename T> void member(std::string_view name, const std::optional<T> &field) {
        if (field)
            member(name, *field);
    }

    // The bytes written, once every container has ended.
    std::string take();

private:
    struct Frame {
        bool isObject = false;
        bool empty = true;
        bool keyPending = false; // a key was written, its value is due
        std::string lastKey;     // kept with its capacity: frames are reused, not freed
    };

    // Where the next byte goes, with room for `bytes` more; `commit` marks what was written.
    // Tokens are written through a pointer, not appended piece by piece.
    char *room(std::size_t bytes) { return out_.size() - size_ >= bytes ? out_.data() + size_ : grow(bytes); }
    void commit(char *end) { size_ = static_cast<std::size_t>(end - out_.data()); }
    char *grow(std::size_t bytes);

    char *beforeValue(std::size_t valueBytes);
    void string(std::string_view text);
    void literal(std::string_view text);
    void open(bool isObject, char bracket);
    void close(bool isObject, char bracket);
    char *newline(char *at, std::size_t level) const;
    std::size_t newlineRoom(std::size_t level) const;
    Frame &top() { return frames_[depth_ - 1]; }

    WriteOptions options_;
    std::string out_; // its first `size_` bytes are written
    std::size_t size_ = 0;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    bool rootWritten_ = false;
};

} // namespace Base::Json

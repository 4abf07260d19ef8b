/*
 * Holds the byte-level writer and reader that message encoders and decoders share. Writer grows
 * one string; Reader walks a borrowed view with an offset, and its reads all go through take,
 * which does the bounds check and the advance. Values carry no type marks, so reads must repeat
 * the order and widths of the writes.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace SimDesktop {

// A frame or payload that does not decode. Only the connection that sent it is affected.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends fixed-size little-endian values and length-prefixed bytes.
class Writer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) { raw(&v, sizeof v); }
    void u32(std::uint32_t v) { raw(&v, sizeof v); }
    void u64(std::uint64_t v) { raw(&v, sizeof v); }
    void i32(std::int32_t v) { raw(&v, sizeof v); }
    void i64(std::int64_t v) { raw(&v, sizeof v); }
    void f64(double v) { raw(&v, sizeof v); }
    // The prefix is a u32 byte count: "abc" becomes 03 00 00 00 followed by the three characters,
    // 7 bytes in all.
    void bytes(std::string_view v) {
        u32(static_cast<std::uint32_t>(v.size()));
        bytes_.append(v);
    }
    std::string &buffer() { return bytes_; }
    // Moves the buffer out, so call it last.
    std::string take() { return std::move(bytes_); }

private:
    void raw(const void *p, std::size_t n) { bytes_.append(static_cast<const char *>(p), n); }
    std::string bytes_;
};

// Reads what `Writer` wrote; every read is bounds-checked and throws `ProtocolError` past the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
    std::uint16_t u16() { return fixed<std::uint16_t>(); }
    std::uint32_t u32() { return fixed<std::uint32_t>(); }
    std::uint64_t u64() { return fixed<std::uint64_t>(); }
    std::int32_t i32() { return fixed<std::int32_t>(); }
    std::int64_t i64() { return fixed<std::int64_t>(); }
    double f64() { return fixed<double>(); }
    // The result points into the reader's input and is valid only as long as that buffer.
    std::string_view bytes() {
        std::uint32_t n = u32();
        return {take(n), n};
    }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    bool atEnd() const { return remaining() == 0; }

private:
    template <typename T> T fixed() {
        T v;
        // Copied with memcpy because the offset need not be aligned for T.
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    const char *take(std::size_t n) {
        // Comparing with what remains, not adding n to the offset, cannot overflow; a huge length
        // prefix throws here, before the offset moves.
        if (n > remaining())
            throw ProtocolError("truncated message");
        const char *p = bytes_.data() + offset_;
        offset_ += n;
        return p;
    }
    std::string_view bytes_;
    std::size_t offset_ = 0;
};

} // namespace SimDesktop

#pragma once

#include <cstdint>

// The byte-level pieces of the binary property-list form that both of its writers share (the
// writer of decoded values and the XML reader, which writes the binary form as it reads). A sink
// has `byte(unsigned)` and `bigEndian(std::uint64_t value, unsigned size)`.
namespace BinaryPropertyListEncoding {

// The fewest of 1, 2, 4 or 8 bytes that hold `value`.
inline unsigned bytesFor(std::uint64_t value) {
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

// An integer object's bytes after its marker: 1, 2 or 4 for small non-negative values, else 8.
inline unsigned integerBytes(std::int64_t value) {
    return value < 0 ? 8 : bytesFor(static_cast<std::uint64_t>(value));
}

template <typename Sink> void writeInteger(Sink& sink, std::int64_t value) {
    const unsigned size = integerBytes(value);
    sink.byte(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
    sink.bigEndian(static_cast<std::uint64_t>(value), size);
}

// An object's marker: its type in the high half, its count in the low half or, from 15 on, as
// an integer object after it.
template <typename Sink> void writeMarker(Sink& sink, unsigned type, std::uint64_t count) {
    if (count < 15) {
        sink.byte((type << 4) | static_cast<unsigned>(count));
    } else {
        sink.byte((type << 4) | 0x0F);
        writeInteger(sink, static_cast<std::int64_t>(count));
    }
}

} // namespace BinaryPropertyListEncoding

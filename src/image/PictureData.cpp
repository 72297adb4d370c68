#include "image/PictureData.h"

#include <cstdint>
#include <cstring>

namespace PictureData {

namespace {

using Bytes = const unsigned char*;

std::uint32_t bigEndian32(Bytes at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           std::uint32_t(at[3]);
}

// Chunk by chunk: length, type, data, CRC.
Ending pngEnding(Bytes data, std::size_t size) {
    std::size_t at = 8;
    for (;;) {
        if (size - at < 12)
            return Ending::Truncated;
        const std::uint32_t length = bigEndian32(data + at);
        if (length > 0x7fffffffu)
            return Ending::Unknown;
        if (size - at - 12 < length)
            return Ending::Truncated;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return Ending::Complete;
        at += 12 + std::size_t(length);
    }
}

bool isRestart(unsigned char marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// Segment by segment; the entropy-coded data after each start of scan runs to the next marker
// that is neither a stuffed zero nor a restart. Segments are skipped by their lengths, so an
// embedded thumbnail's end marker is never taken for the picture's. Counts the scans passed.
Ending jpegEnding(Bytes data, std::size_t size, int* scans) {
    std::size_t at = 2;
    for (;;) {
        if (at >= size)
            return Ending::Truncated;
        if (data[at] != 0xFF)
            return Ending::Unknown;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return Ending::Truncated;
        const unsigned char marker = data[at++];
        if (marker == 0xD9)
            return Ending::Complete;
        if (marker == 0x01 || isRestart(marker))
            continue;
        if (size - at < 2)
            return Ending::Truncated;
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        if (length < 2)
            return Ending::Unknown;
        if (size - at < length)
            return Ending::Truncated;
        at += length;
        if (marker != 0xDA)
            continue;
        ++*scans;
        for (;;) {
            const void* found = std::memchr(data + at, 0xFF, size - at);
            if (!found)
                return Ending::Truncated;
            std::size_t next = std::size_t(static_cast<Bytes>(found) - data);
            std::size_t after = next;
            while (after < size && data[after] == 0xFF)
                ++after;
            if (after >= size)
                return Ending::Truncated;
            if (data[after] == 0x00 || isRestart(data[after])) {
                at = after + 1;
                continue;
            }
            at = after - 1; // the marker's last 0xFF
            break;
        }
    }
}

} // namespace

Ending ending(const QByteArray& data, int* scans) {
    int passed = 0;
    if (!scans)
        scans = &passed;
    *scans = 0;
    const auto bytes = reinterpret_cast<Bytes>(data.constData());
    const auto size = std::size_t(data.size());
    if (size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pngEnding(bytes, size);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return jpegEnding(bytes, size, scans);
    return Ending::Unknown;
}

} // namespace PictureData

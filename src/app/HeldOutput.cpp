/*
 * Gathers output in memory as a list of large pieces, to be written out or joined into one array
 * later. Bytes already held are not moved to make space, so growth stays cheap. room() only finds
 * space: whoever writes there must then add the bytes used to the last piece's size.
 */
#include "app/HeldOutput.h"

#include "platform/HugePages.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t hugePageSize = std::size_t(2) << 20;
constexpr std::size_t pieceSize = 4 * hugePageSize;

} // namespace

void HeldOutput::Free::operator()(char* bytes) const {
    std::free(bytes);
}

// Gives `size` bytes in one run; when the last piece has too few left, its tail stays unused. A 9
// MiB request then gets a new piece of 10 MiB, a small one 8 MiB.
char* HeldOutput::room(std::size_t size) {
    if (m_pieces.empty() || m_pieces.back().capacity - m_pieces.back().size < size) {
        // Aligned to huge pages, so that each piece is made of whole ones.
        const std::size_t capacity =
            std::max(pieceSize, (size + hugePageSize - 1) / hugePageSize * hugePageSize);
        char* bytes = static_cast<char*>(std::aligned_alloc(hugePageSize, capacity));
        if (!bytes)
            throw std::bad_alloc();
        HugePages::prefer(bytes, capacity);
        m_pieces.push_back(Piece{std::unique_ptr<char, Free>(bytes), capacity, 0});
    }
    Piece& last = m_pieces.back();
    return last.bytes.get() + last.size;
}

void HeldOutput::append(QByteArrayView bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    if (size == 0)
        return;
    std::memcpy(room(size), bytes.data(), size);
    m_pieces.back().size += size;
}

void HeldOutput::appendUtf8(QStringView text) {
    if (text.isEmpty())
        return;
    QStringEncoder encoder(QStringEncoder::Utf8);
    // Reserves the encoder's worst case but counts only the bytes produced, so the next append
    // continues right after them.
    char* start = room(static_cast<std::size_t>(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(start, text);
    m_pieces.back().size += static_cast<std::size_t>(end - start);
}

void HeldOutput::writeTo(std::FILE* file) const {
    for (const Piece& piece : m_pieces)
        std::fwrite(piece.bytes.get(), 1, piece.size, file);
    std::fflush(file);
}

QByteArray HeldOutput::toByteArray() const {
    // Summed first so that the array can be allocated once at its full size.
    std::size_t total = 0;
    for (const Piece& piece : m_pieces)
        total += piece.size;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(total));
    for (const Piece& piece : m_pieces)
        bytes.append(piece.bytes.get(), static_cast<qsizetype>(piece.size));
    return bytes;
}

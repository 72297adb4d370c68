#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <cstdio>
#include <memory>
#include <vector>

// A command's output held back until it is known to be whole (a listing of an archive found
// broken midway prints nothing). Kept in large pieces that are never copied to grow, backed by
// huge pages where the system has them: tens of megabytes cost a few faults, not thousands.
class HeldOutput {
public:
    HeldOutput() = default;
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    void append(QByteArrayView bytes);
    void appendUtf8(QStringView text);
    bool isEmpty() const { return m_pieces.empty(); }
    // Writes everything held, in order, and flushes.
    void writeTo(std::FILE* file) const;
    // Everything held, in one array.
    QByteArray toByteArray() const;

private:
    struct Free {
        void operator()(char* bytes) const;
    };
    struct Piece {
        std::unique_ptr<char, Free> bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;
    };
    // Where `size` more bytes may be written at the end.
    char* room(std::size_t size);

    std::vector<Piece> m_pieces;
};

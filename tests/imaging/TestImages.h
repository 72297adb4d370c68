#pragma once

#include "../support/LogCapture.h"

// Small RGBX pictures and bitmap access for the image routine tests.

#include "imaging/ChowKanekoInternals.h"
#include "platform/Log.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

struct TestImage {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;

    TestImage(int32_t w, int32_t h, uint8_t grey = 0, uint8_t filler = 255)
        : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, grey) {
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = filler;
    }

    uint8_t* at(int32_t x, int32_t y) { return &pixels[(size_t(y) * size_t(width) + x) * 4]; }

    void set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void setGrey(int32_t x, int32_t y, uint8_t v) { set(x, y, v, v, v); }
};

// Runs check(wide) with the image loops in their wide forms, then in their narrow ones (on a
// processor without the wide forms, the same form twice), and leaves the wide forms allowed.
template <typename Check> void inBothVectorForms(Check&& check) {
    for (const bool wide : {true, false}) {
        imaging::allowWideVectors(wide);
        check(wide);
    }
    imaging::allowWideVectors(true);
}

// A bitmap returned by a routine, freed with free().
struct Bitmap {
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
    int32_t bytesPerLine = 0;

    // 1 background, 0 ink.
    int bit(int32_t x, int32_t y) const {
        return (bytes.get()[size_t(y) * size_t(bytesPerLine) + size_t(x / 8)] >> (7 - x % 8)) & 1;
    }
    uint8_t byte(int32_t index, int32_t y) const {
        return bytes.get()[size_t(y) * size_t(bytesPerLine) + size_t(index)];
    }
};

template <typename Routine> Bitmap makeBitmap(Routine routine) {
    Bitmap bitmap;
    bitmap.bytes.reset(routine(&bitmap.bytesPerLine));
    return bitmap;
}

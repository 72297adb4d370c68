// Rendering of the adaptive binarization: thresholds interpolated between the four nodes around
// each pixel, first down the node columns, then along each row.

#include "imaging/ChowKanekoInternals.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {

namespace {

constexpr std::array<uint8_t, 256> reversedBits() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (i & (1 << bit))
                reversed |= 0x80 >> bit;
        }
        table[size_t(i)] = uint8_t(reversed);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kReversed = reversedBits();

// A pixel byte (0 ... 255) compares with every threshold below 0 as with -1 and with every one
// above 255 as with 255, so thresholds fit 16 bits.
inline int16_t clampThreshold(int64_t value) {
    return int16_t(value < -1 ? -1 : value > 255 ? 255 : value);
}

// Integer interpolation from `from` to `to` over `length` steps: exact (one division per step)
// when it moves more than one unit per step, else stepwise with an error term.
struct Interpolation {
    int32_t from = 0;
    int32_t to = 0;
    int32_t length = 1;
    int32_t delta = 0;
    int32_t step = 1;
    bool exact = false;
    int32_t value = 0;
    int32_t error = 0;
    int32_t index = 0;

    void start(int32_t start, int32_t end, int32_t steps, bool useExact) {
        from = start;
        to = end;
        length = steps;
        delta = std::abs(end - start);
        step = end > start ? 1 : -1;
        exact = useExact;
        value = start;
        error = steps / 2;
        index = 0;
    }

    // The value at the current index, then moves on by one.
    int32_t next() {
        if (exact) {
            const int64_t offset = int64_t(to - from) * index / length;
            ++index;
            return int32_t(from + offset);
        }
        const int32_t current = value;
        error -= delta;
        if (error < 0) {
            value += step;
            error += length;
        }
        return current;
    }
};

// Thresholds base + sign x floor((i x a + c) / n) for i = 0 ... n - 1, each read through `map`.
// Both forms of the interpolation are of this shape. Eight pixels at a time: each lane's quotient
// and remainder move on by those of 8a, so no pixel waits on the one before it. False, with
// nothing written, when the values could overflow the lanes (the caller then steps pixel by
// pixel).
bool fillSteps(int32_t base, int32_t sign, int32_t a, int32_t c, int32_t n, const int16_t* map,
               int16_t* out) {
    constexpr int32_t kLaneLimit = 1 << 15;
    if (a < 0 || a >= kLaneLimit || c < 0 || c >= n || n > 2 * kLaneLimit ||
        std::abs(int64_t(base)) >= (int64_t(1) << 30))
        return false;
    int32_t i = 0;
#if defined(__SSE2__)
    alignas(16) int32_t quotients[8];
    alignas(16) int32_t remainders[8];
    // Lane 0's numerator is c < n; each further lane's is a more.
    quotients[0] = 0;
    remainders[0] = c;
    for (int32_t lane = 1; lane < 8; ++lane) {
        quotients[lane] = quotients[lane - 1] + a / n;
        remainders[lane] = remainders[lane - 1] + a % n;
        if (remainders[lane] >= n) {
            remainders[lane] -= n;
            ++quotients[lane];
        }
    }
    __m128i q0 = _mm_load_si128(reinterpret_cast<const __m128i*>(quotients));
    __m128i q1 = _mm_load_si128(reinterpret_cast<const __m128i*>(quotients + 4));
    __m128i r0 = _mm_load_si128(reinterpret_cast<const __m128i*>(remainders));
    __m128i r1 = _mm_load_si128(reinterpret_cast<const __m128i*>(remainders + 4));
    const __m128i stepQuotient = _mm_set1_epi32(8 * a / n);
    const __m128i stepRemainder = _mm_set1_epi32(8 * a % n);
    const __m128i lastRemainder = _mm_set1_epi32(n - 1);
    const __m128i divisor = _mm_set1_epi32(n);
    const __m128i baseVector = _mm_set1_epi32(base);
    const __m128i negate = _mm_set1_epi32(sign < 0 ? -1 : 0);
    const __m128i lowest = _mm_set1_epi16(-1);
    const __m128i highest = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    alignas(16) int16_t indices[8];
    auto advance = [&](__m128i& q, __m128i& r) {
        r = _mm_add_epi32(r, stepRemainder);
        const __m128i wrapped = _mm_cmpgt_epi32(r, lastRemainder);
        r = _mm_sub_epi32(r, _mm_and_si128(wrapped, divisor));
        q = _mm_sub_epi32(_mm_add_epi32(q, stepQuotient), wrapped);
    };
    // The last group too: lanes past the end are computed and not written.
    for (; i < n; i += 8) {
        const __m128i v0 =
            _mm_add_epi32(baseVector, _mm_sub_epi32(_mm_xor_si128(q0, negate), negate));
        const __m128i v1 =
            _mm_add_epi32(baseVector, _mm_sub_epi32(_mm_xor_si128(q1, negate), negate));
        // Packing saturates, which keeps every value's side of -1 and 255.
        const __m128i clamped =
            _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(v0, v1), lowest), highest);
        _mm_store_si128(reinterpret_cast<__m128i*>(indices), _mm_add_epi16(clamped, one));
        const int32_t lanes = std::min(8, n - i);
        for (int32_t lane = 0; lane < lanes; ++lane)
            out[i + lane] = map[indices[lane]];
        advance(q0, r0);
        advance(q1, r1);
    }
#endif
    for (; i < n; ++i) {
        const int64_t quotient = (int64_t(i) * a + c) / n;
        out[i] = map[clampThreshold(base + sign * quotient) + 1];
    }
    return true;
}

// `length` copies of a value; runs are mostly 8 or more long, so whole vectors, the last one
// overlapping the one before it.
inline void fillRun(int16_t* out, int32_t length, int16_t value) {
#if defined(__SSE2__)
    if (length >= 8) {
        const __m128i values = _mm_set1_epi16(value);
        for (int32_t i = 0; i + 8 < length; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), values);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length - 8), values);
        return;
    }
#endif
    std::fill_n(out, length, value);
}

// One row's thresholds along an interval for one channel, each read through `map` (index
// threshold + 1). The stepwise form gives runs of equal values: long runs are filled whole,
// short ones pixel by pixel.
void fillInterval(int32_t left, int32_t right, int32_t width, bool exact, const int16_t* map,
                  int16_t* out) {
    if (exact) {
        // from + (to - from) x i / width, rounded toward zero.
        const int32_t difference = right - left;
        if (fillSteps(left, difference < 0 ? -1 : 1, std::abs(difference), 0, width, map, out))
            return;
        Interpolation line;
        line.start(left, right, width, true);
        for (int32_t i = 0; i < width; ++i)
            out[i] = map[clampThreshold(line.next()) + 1];
        return;
    }
    // Not exact: the two ends lie at most `width` apart.
    const int32_t delta = std::abs(right - left);
    const int32_t step = right > left ? 1 : -1;
    int32_t value = left;
    int32_t error = width / 2;
    if (delta == 0) {
        fillRun(out, width, map[clampThreshold(value) + 1]);
        return;
    }
    if (int64_t(delta) * 8 <= width) {
        // A value holds for error / delta + 1 pixels, then the error wraps and the value steps.
        // After a run the error is (its remainder by delta) + width - delta, so each further run
        // is width / delta pixels, one more when the remainders carry: no division per run.
        const int32_t runQuotient = width / delta;
        const int32_t runRemainder = width % delta;
        int32_t run = error / delta + 1;
        int32_t remainder = error % delta;
        for (int32_t i = 0; i < width;) {
            const int16_t mapped = map[clampThreshold(value) + 1];
            const int32_t length = std::min(run, width - i);
            fillRun(out + i, length, mapped);
            i += length;
            value += step;
            remainder += runRemainder;
            const int32_t carry = remainder >= delta ? 1 : 0;
            remainder -= carry * delta;
            run = runQuotient + carry;
        }
        return;
    }
    // The value at pixel i has stepped once per wrap of the error so far:
    // ceil((i x delta - width / 2) / width) times.
    if (fillSteps(left, step, delta, width - 1 - width / 2, width, map, out))
        return;
    for (int32_t i = 0; i < width; ++i) {
        out[i] = map[clampThreshold(value) + 1];
        error -= delta;
        const int32_t wrapped = error >> 31; // all ones when the error went below 0
        value += step & wrapped;
        error += width & wrapped;
    }
}

constexpr ThresholdMaps identityMaps() {
    ThresholdMaps maps{};
    for (int k = 0; k < 3; ++k) {
        for (int t = -1; t <= 255; ++t)
            maps.channel[k][t + 1] = int16_t(t);
    }
    return maps;
}

constexpr ThresholdMaps kIdentityMaps = identityMaps();

// Bits of one row: 1 when every enabled channel is on the background side of its threshold.
void decideRow(const uint8_t* pixels, int32_t width, const int16_t* const* thresholds,
               const int32_t* channels, int32_t channelCount, bool invert, bool wide,
               uint8_t* out) {
    int32_t x =
        wide ? decideRowWide(pixels, width, thresholds, channels, channelCount, invert, out) : 0;
#if defined(__SSE2__)
    const __m128i byteMask = _mm_set1_epi32(0xff);
    const __m128i flip = invert ? _mm_set1_epi16(-1) : _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        const __m128i* source = reinterpret_cast<const __m128i*>(pixels + size_t(x) * 4);
        const __m128i p0 = _mm_loadu_si128(source);
        const __m128i p1 = _mm_loadu_si128(source + 1);
        const __m128i p2 = _mm_loadu_si128(source + 2);
        const __m128i p3 = _mm_loadu_si128(source + 3);
        __m128i background0 = _mm_set1_epi16(-1);
        __m128i background1 = background0;
        for (int32_t i = 0; i < channelCount; ++i) {
            const int32_t k = channels[i];
            const __m128i shift = _mm_cvtsi32_si128(8 * k);
            const __m128i v0 = _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(p0, shift), byteMask),
                                               _mm_and_si128(_mm_srl_epi32(p1, shift), byteMask));
            const __m128i v1 = _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(p2, shift), byteMask),
                                               _mm_and_si128(_mm_srl_epi32(p3, shift), byteMask));
            const int16_t* t = thresholds[k] + x;
            const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
            const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8));
            background0 = _mm_and_si128(background0, _mm_xor_si128(_mm_cmpgt_epi16(v0, t0), flip));
            background1 = _mm_and_si128(background1, _mm_xor_si128(_mm_cmpgt_epi16(v1, t1), flip));
        }
        const int mask = _mm_movemask_epi8(_mm_packs_epi16(background0, background1));
        out[x / 8] = kReversed[size_t(mask & 0xff)];
        out[x / 8 + 1] = kReversed[size_t((mask >> 8) & 0xff)];
    }
#endif
    uint32_t bits = 0;
    int32_t filled = 0;
    for (; x < width; ++x) {
        const uint8_t* pixel = pixels + size_t(x) * 4;
        bool background = true;
        for (int32_t i = 0; i < channelCount && background; ++i) {
            const int32_t k = channels[i];
            background = (pixel[k] > thresholds[k][x]) != invert;
        }
        bits = (bits << 1) | (background ? 1u : 0u);
        if (++filled == 8) {
            out[x / 8] = uint8_t(bits);
            bits = 0;
            filled = 0;
        }
    }
    if (filled > 0)
        out[(width - 1) / 8] = uint8_t(bits << (8 - filled));
}

// What an interval's thresholds were last computed from, so that rows with the same node values
// reuse them.
struct IntervalKey {
    int32_t left = 0;
    int32_t right = 0;
    bool exact = false;
    bool valid = false;
};

} // namespace

uint8_t* renderBitmap(const uint8_t* rgbx, int32_t width, int32_t height, const NodeGrid& grid,
                      const bool enabled[3], bool invert, const ThresholdMaps* maps) {
    if (!maps)
        maps = &kIdentityMaps;
    const int32_t nx = grid.nx;
    const int32_t ny = grid.ny;
    const size_t lineBytes = (size_t(width) + 7) / 8;
    uint8_t* bitmap = static_cast<uint8_t*>(std::malloc(lineBytes * size_t(height)));

    int32_t channels[3];
    int32_t channelCount = 0;
    for (int32_t k = 0; k < 3; ++k) {
        if (enabled[k])
            channels[channelCount++] = k;
    }

    // Row thresholds per channel, and the node-column interpolations of the current band.
    std::vector<int16_t> rowThresholds(size_t(channelCount) * size_t(width));
    const int16_t* thresholds[3] = {nullptr, nullptr, nullptr};
    int16_t* writable[3] = {nullptr, nullptr, nullptr};
    for (int32_t i = 0; i < channelCount; ++i) {
        writable[channels[i]] = rowThresholds.data() + size_t(i) * size_t(width);
        thresholds[channels[i]] = writable[channels[i]];
    }
    const bool wide = wideVectorsInUse();
    std::vector<Interpolation> columns(size_t(nx + 1) * 3);
    std::vector<int32_t> rowValues(size_t(nx + 1) * 3);
    std::vector<IntervalKey> keys(size_t(nx) * 3);

    for (int32_t j = 1; j <= ny; ++j) {
        const int32_t top = grid.yBounds[size_t(j) - 1];
        const int32_t bandHeight = grid.yBounds[size_t(j)] - top;
        if (bandHeight <= 0)
            continue;
        for (int32_t c = 0; c <= nx; ++c) {
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t from = grid.at(j - 1, c).t[k];
                const int32_t to = grid.at(j, c).t[k];
                const bool exact = std::abs(int64_t(to) - from) > bandHeight;
                columns[size_t(c) * 3 + size_t(k)].start(from, to, bandHeight, exact);
            }
        }
        for (int32_t i = 0; i < bandHeight; ++i) {
            const int32_t y = top + i;
            for (size_t n = 0; n < columns.size(); ++n)
                rowValues[n] = columns[n].next();
            for (int32_t c = 0; c < nx; ++c) {
                const int32_t left = grid.xBounds[size_t(c)];
                const int32_t intervalWidth = grid.xBounds[size_t(c) + 1] - left;
                if (intervalWidth <= 0)
                    continue;
                const int32_t* l = &rowValues[size_t(c) * 3];
                const int32_t* r = l + 3;
                bool exact = false;
                for (int32_t k = 0; k < 3; ++k) {
                    if (std::abs(int64_t(r[k]) - l[k]) > intervalWidth)
                        exact = true;
                }
                for (int32_t n = 0; n < channelCount; ++n) {
                    const int32_t k = channels[n];
                    IntervalKey& key = keys[size_t(c) * 3 + size_t(k)];
                    if (key.valid && key.left == l[k] && key.right == r[k] && key.exact == exact)
                        continue;
                    key = IntervalKey{l[k], r[k], exact, true};
                    fillInterval(l[k], r[k], intervalWidth, exact, maps->channel[k],
                                 writable[k] + left);
                }
            }
            decideRow(rgbx + size_t(y) * size_t(width) * 4, width, thresholds, channels,
                      channelCount, invert, wide, bitmap + size_t(y) * lineBytes);
        }
    }
    return bitmap;
}

} // namespace imaging

// The busiest image loops in 512-bit form, for processors with AVX-512 byte permutes and GFNI.
// Chosen at run time: the program itself still runs on any x86-64.

#include "imaging/ChowKanekoInternals.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TRALUCENT_WIDE_VECTORS 1
#define TRALUCENT_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))
#endif

namespace imaging {

namespace {

std::atomic<bool> wideVectorsAllowed{true};

bool processorHasWideVectors() {
#if defined(TRALUCENT_WIDE_VECTORS)
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni");
    return has;
#else
    return false;
#endif
}

#if defined(TRALUCENT_WIDE_VECTORS)

// Byte k of each of 32 RGBX pixels held in two registers, in pixel order, as the low bytes of
// 16-bit lanes (the high bytes are masked to zero).
struct ChannelSelectors {
    alignas(64) uint8_t bytes[3][64];
};

constexpr ChannelSelectors channelSelectors() {
    ChannelSelectors selectors{};
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 64; ++j)
            selectors.bytes[k][j] = uint8_t(j % 2 == 0 ? 2 * j + k : 0);
    }
    return selectors;
}

constexpr ChannelSelectors kChannelSelectors = channelSelectors();

#endif

} // namespace

bool wideVectorsInUse() {
    return wideVectorsAllowed.load(std::memory_order_relaxed) && processorHasWideVectors();
}

void allowWideVectors(bool allowed) {
    wideVectorsAllowed.store(allowed, std::memory_order_relaxed);
}

#if defined(TRALUCENT_WIDE_VECTORS)

TRALUCENT_WIDE int32_t decideRowWide(const uint8_t* pixels, int32_t width,
                                     const int16_t* const* thresholds, const int32_t* channels,
                                     int32_t channelCount, bool invert, uint8_t* out) {
    __m512i selectors[3];
    for (int k = 0; k < 3; ++k)
        selectors[k] = _mm512_load_si512(kChannelSelectors.bytes[k]);
    const __mmask64 lowBytes = 0x5555555555555555ull;
    const __mmask32 flip = invert ? ~__mmask32(0) : 0;
    // Reverses the bits of each byte: the bitmap's first pixel is its most significant bit.
    const __m128i reverseBits = _mm_set1_epi64x(int64_t(0x8040201008040201ull));
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m512i first = _mm512_loadu_si512(pixels + size_t(x) * 4);
        const __m512i second = _mm512_loadu_si512(pixels + size_t(x) * 4 + 64);
        __mmask32 background = ~__mmask32(0);
        for (int32_t i = 0; i < channelCount; ++i) {
            const int32_t k = channels[i];
            const __m512i values =
                _mm512_maskz_permutex2var_epi8(lowBytes, first, selectors[k], second);
            const __m512i limits = _mm512_loadu_si512(thresholds[k] + x);
            background &= _mm512_cmpgt_epi16_mask(values, limits) ^ flip;
        }
        const __m128i bits =
            _mm_gf2p8affine_epi64_epi8(_mm_cvtsi32_si128(int32_t(background)), reverseBits, 0);
        const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bits));
        std::memcpy(out + x / 8, &packed, sizeof packed);
    }
    return x;
}

TRALUCENT_WIDE int32_t fillerDifferencesWide(const uint8_t* row, int32_t width, uint8_t filler,
                                             uint8_t* difference) {
    const __m512i fillers = _mm512_set1_epi32(int32_t(uint32_t(filler) << 24));
    const __mmask64 fillerBytes = 0x8888888888888888ull;
    __mmask64 differing = 0;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16)
        differing |= _mm512_mask_cmpneq_epu8_mask(fillerBytes,
                                                  _mm512_loadu_si512(row + size_t(x) * 4), fillers);
    *difference |= differing != 0 ? 1 : 0;
    return x;
}

#else

int32_t fillerDifferencesWide(const uint8_t*, int32_t, uint8_t, uint8_t*) {
    return 0;
}

int32_t decideRowWide(const uint8_t*, int32_t, const int16_t* const*, const int32_t*, int32_t, bool,
                      uint8_t*) {
    return 0;
}

#endif

} // namespace imaging

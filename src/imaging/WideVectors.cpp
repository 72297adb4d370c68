// The busiest image loops in 512-bit form, for processors with AVX-512 byte permutes and GFNI.
// Chosen at run time: the program itself still runs on any x86-64.

#include "imaging/ChowKanekoInternals.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TRALUCENT_WIDE_VECTORS 1
#define TRALUCENT_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))
#define TRALUCENT_WIDE_INLINE static inline __attribute__((always_inline)) TRALUCENT_WIDE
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

// Inclusive running sums of 16 lanes. (Here and below, the zeroing forms of the instructions: the
// plain ones make GCC 12 warn about their unused source.)
TRALUCENT_WIDE_INLINE __m512i runningSum(__m512i x) {
    const __m512i zero = _mm512_setzero_si512();
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xffff, x, zero, 15));
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xffff, x, zero, 14));
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xffff, x, zero, 12));
    return _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xffff, x, zero, 8));
}

TRALUCENT_WIDE_INLINE __m512d runningSum(__m512d x) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i bits = _mm512_castpd_si512(x);
    x = _mm512_add_pd(x, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xff, bits, zero, 7)));
    bits = _mm512_castpd_si512(x);
    x = _mm512_add_pd(x, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xff, bits, zero, 6)));
    bits = _mm512_castpd_si512(x);
    return _mm512_add_pd(x, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xff, bits, zero, 4)));
}

TRALUCENT_WIDE int32_t otsuStatsWide(const int32_t histogram[256], int32_t* total,
                                     int32_t* omega0) {
    // Every sum here is of whole numbers below 2^53, exact in any order; each score is then
    // computed with the same operations, in the same order, as the one-bin-at-a-time loop.
    alignas(64) int32_t below[256]; // pixels at or below t
    alignas(64) double moment[256]; // their sum of values
    __m512i countCarry = _mm512_setzero_si512();
    __m512d momentCarry = _mm512_setzero_pd();
    __m512d values = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512d eight = _mm512_set1_pd(8);
    for (int32_t t = 0; t < 256; t += 16) {
        const __m512i counts = _mm512_loadu_si512(histogram + t);
        const __m512i sums = _mm512_add_epi32(runningSum(counts), countCarry);
        _mm512_store_si512(below + t, sums);
        countCarry = _mm512_maskz_permutexvar_epi32(0xffff, _mm512_set1_epi32(15), sums);
        for (int32_t half = 0; half < 2; ++half) {
            const __m256i part =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(histogram + t + half * 8));
            const __m512d weighted = _mm512_mul_pd(values, _mm512_maskz_cvtepi32_pd(0xff, part));
            const __m512d running = _mm512_add_pd(runningSum(weighted), momentCarry);
            _mm512_store_pd(moment + t + half * 8, running);
            momentCarry = _mm512_maskz_permutexvar_pd(0xff, _mm512_set1_epi64(7), running);
            values = _mm512_add_pd(values, eight);
        }
    }
    const int32_t count = below[255];
    const double momentTotal = moment[255];
    alignas(64) double scores[256];
    const __m512d countVector = _mm512_set1_pd(double(count));
    const __m512d momentTotalVector = _mm512_set1_pd(momentTotal);
    for (int32_t t = 0; t < 256; t += 8) {
        const __m512d w0 = _mm512_maskz_cvtepi32_pd(
            0xff, _mm256_load_si256(reinterpret_cast<const __m256i*>(below + t)));
        const __m512d w1 = _mm512_sub_pd(countVector, w0);
        const __m512d mu = _mm512_load_pd(moment + t);
        const __m512d mu1 = _mm512_div_pd(_mm512_sub_pd(momentTotalVector, mu), w1);
        const __m512d mu0 = _mm512_div_pd(mu, w0);
        const __m512d difference = _mm512_sub_pd(mu1, mu0);
        _mm512_store_pd(scores + t, _mm512_mul_pd(_mm512_mul_pd(w0, w1),
                                                  _mm512_mul_pd(difference, difference)));
    }
    // The first populated bin below 255 is taken whatever its score; a later one only with a
    // strictly greater score, so the first to reach the highest. Only the last populated bin
    // can score NaN (nothing above it), and a NaN never wins a comparison.
    __mmask8 populated[32];
    int32_t best = -1;
    for (int32_t chunk = 0; chunk < 32; ++chunk) {
        populated[chunk] = _mm256_cmpneq_epi32_mask(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(histogram + chunk * 8)),
            _mm256_setzero_si256());
        if (best < 0 && populated[chunk] != 0)
            best = chunk * 8 + __builtin_ctz(populated[chunk]);
    }
    populated[31] &= 0x7f; // 255 is never a threshold
    if (best == 255)
        best = -1;
    if (best >= 0 && scores[best] == scores[best]) {
        __m512d highest = _mm512_set1_pd(-__builtin_inf());
        for (int32_t chunk = 0; chunk < 32; ++chunk) {
            const __m512d chunkScores = _mm512_load_pd(scores + chunk * 8);
            const __mmask8 ordered =
                _mm512_mask_cmp_pd_mask(populated[chunk], chunkScores, chunkScores, _CMP_ORD_Q);
            highest = _mm512_mask_max_pd(highest, ordered, highest, chunkScores);
        }
        alignas(64) double lanes[8];
        _mm512_store_pd(lanes, highest);
        double top = lanes[0];
        for (const double lane : lanes)
            top = lane > top ? lane : top;
        for (int32_t chunk = 0; chunk < 32; ++chunk) {
            const __mmask8 reaching =
                _mm512_mask_cmp_pd_mask(populated[chunk], _mm512_load_pd(scores + chunk * 8),
                                        _mm512_set1_pd(top), _CMP_EQ_OQ);
            if (reaching != 0) {
                best = chunk * 8 + __builtin_ctz(reaching);
                break;
            }
        }
    }
    if (total)
        *total = count;
    if (omega0)
        *omega0 = best < 0 ? 0 : below[best];
    return best;
}

#else

int32_t otsuStatsWide(const int32_t*, int32_t*, int32_t*) {
    return -1;
}

int32_t fillerDifferencesWide(const uint8_t*, int32_t, uint8_t, uint8_t*) {
    return 0;
}

int32_t decideRowWide(const uint8_t*, int32_t, const int16_t* const*, const int32_t*, int32_t, bool,
                      uint8_t*) {
    return 0;
}

#endif

} // namespace imaging

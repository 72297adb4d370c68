// Removal of small clusters of node thresholds that lie far from every other cluster.

#include "imaging/ChowKanekoInternals.h"

#include "platform/Log.h"

#include <cmath>
#include <limits>

// Sorts one channel's interior values into three clusters by repeated nearest-centre assignment
// and averaging, then sets small, isolated clusters to -1, the mark fill_gaps looks for.
extern "C" void neutralize_outliers(int32_t numColumns, int32_t numRows, ThresholdNode* grid,
                                    int32_t channel) {
    // Interior entries that hold a value, column by column.
    std::vector<int32_t*> entries;
    for (int32_t c = 1; c < numColumns - 1; ++c) {
        for (int32_t r = 1; r < numRows - 1; ++r) {
            // Keeping pointers lets the last loop clear entries in place; entries, values and
            // group share one index.
            int32_t* entry = &grid[size_t(r) * size_t(numColumns) + size_t(c)].t[channel];
            if (*entry != -1)
                entries.push_back(entry);
        }
    }
    const size_t n = entries.size();
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = float(*entries[i]);

    float low = 255;
    float high = 0;
    float third = 0;
    for (const float v : values) {
        if (v > high)
            high = v;
        if (v < low)
            low = v;
        // Compares with the extremes so far, so order matters: 100, 200, 150 yields 150, while
        // 150, 100, 200 leaves it at 0.
        if (v != low && v != high && third == 0)
            third = v;
    }

    float centre[3] = {low, high, third};
    int32_t count[3] = {0, 0, 0};
    std::vector<int32_t> group(n);
    for (size_t i = 0; i < n; ++i) {
        // Ties go to the low group; the third group starts empty.
        group[i] = std::fabs(low - values[i]) > std::fabs(high - values[i]) ? 1 : 0;
        ++count[group[i]];
    }

    // The round limit guarantees an end even if assignments keep changing.
    for (size_t round = 0; round < n + 1; ++round) {
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            const float v = values[i];
            int32_t g = std::fabs(centre[1] - v) < std::fabs(centre[0] - v) ? 1 : 0;
            if (std::fabs(centre[2] - v) < std::fabs(centre[g] - v))
                g = 2;
            if (g != group[i]) {
                group[i] = g;
                changed = true;
            }
        }
        // Stable groups mean the counts still match the membership, also when the first round
        // changes nothing.
        if (!changed)
            break;
        float sum[3] = {0, 0, 0};
        count[0] = count[1] = count[2] = 0;
        for (size_t i = 0; i < n; ++i) {
            sum[group[i]] += values[i];
            ++count[group[i]];
        }
        for (int g = 0; g < 3; ++g) {
            // An empty group's centre is not a number: every comparison with it fails.
            centre[g] =
                count[g] > 0 ? sum[g] / float(count[g]) : std::numeric_limits<float>::quiet_NaN();
        }
    }

    for (int32_t g = 0; g < 3; ++g) {
        // Only groups under a fifth of the entries can go: of 10 entries, a group of 1 may, a
        // group of 2 may not. With five entries or fewer nothing is removed.
        if (count[g] <= 0 || !(double(count[g]) < 0.2 * double(n)))
            continue;
        bool survives = false;
        for (int32_t j = 0; j < 3; ++j) {
            // Another centre within a ratio of 0.7 saves the group: 100 and 140 are close (100 >
            // 98), 100 and 150 are not (100 < 105).
            if (j != g && double(centre[g]) > 0.7 * double(centre[j]) &&
                double(centre[j]) > 0.7 * double(centre[g]))
                survives = true;
        }
        if (survives)
            continue;
        TralucentLogPrint("Group #%d is discarded!\n", g);
        for (size_t i = 0; i < n; ++i) {
            if (group[i] == g)
                *entries[i] = -1;
        }
    }
}

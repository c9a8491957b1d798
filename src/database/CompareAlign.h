// The alignment of two sequences by a longest common subsequence, for
// Compare.h: Myers' O(ND) method in linear space. Each range is split at the
// middle of an edit script found from both ends at once, and the two halves
// are taken in turn from an explicit list of ranges rather than by recursion.
#ifndef TARGETDB_DATABASE_COMPAREALIGN_H
#define TARGETDB_DATABASE_COMPAREALIGN_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace targetdb {

namespace compare {

namespace detail {

struct Range {
    std::size_t a0, a1, b0, b1;
};

// Where to split a range that shares no first and no last item: a point
// (x, y) from its start such that an alignment of the two parts is one of
// the whole. Returns false when the two parts share nothing at all.
template <class Equal>
bool Bisect(const Range& r, Equal& equal, std::vector<std::ptrdiff_t>& v1,
            std::vector<std::ptrdiff_t>& v2, std::size_t maxCost, std::ptrdiff_t& splitX,
            std::ptrdiff_t& splitY) {
    using I = std::ptrdiff_t;
    const I n = static_cast<I>(r.a1 - r.a0);
    const I m = static_cast<I>(r.b1 - r.b0);
    const I maxD = (n + m + 1) / 2;
    const I limit = maxD < static_cast<I>(maxCost) ? maxD : static_cast<I>(maxCost);
    const I offset = limit + 1;
    const I length = 2 * offset + 2;
    v1.assign(static_cast<std::size_t>(length), -1);
    v2.assign(static_cast<std::size_t>(length), -1);
    v1[offset + 1] = 0;
    v2[offset + 1] = 0;
    const I delta = n - m;
    const bool front = (delta % 2) != 0;
    I k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    I bestX = 0, bestY = 0;
    auto eq = [&](I x, I y) {
        return equal(r.a0 + static_cast<std::size_t>(x), r.b0 + static_cast<std::size_t>(y));
    };
    for (I d = 0; d < limit; ++d) {
        for (I k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
            const I at = offset + k1;
            I x1 = (k1 == -d || (k1 != d && v1[at - 1] < v1[at + 1])) ? v1[at + 1] : v1[at - 1] + 1;
            I y1 = x1 - k1;
            while (x1 < n && y1 < m && eq(x1, y1)) {
                ++x1;
                ++y1;
            }
            v1[at] = x1;
            if (x1 > n) {
                k1end += 2;
            } else if (y1 > m) {
                k1start += 2;
            } else {
                if (x1 + y1 > bestX + bestY) {
                    bestX = x1;
                    bestY = y1;
                }
                if (front) {
                    const I at2 = offset + delta - k1;
                    if (at2 >= 0 && at2 < length && v2[at2] != -1 && x1 >= n - v2[at2]) {
                        splitX = x1;
                        splitY = y1;
                        return true;
                    }
                }
            }
        }
        for (I k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
            const I at = offset + k2;
            I x2 = (k2 == -d || (k2 != d && v2[at - 1] < v2[at + 1])) ? v2[at + 1] : v2[at - 1] + 1;
            I y2 = x2 - k2;
            while (x2 < n && y2 < m && eq(n - x2 - 1, m - y2 - 1)) {
                ++x2;
                ++y2;
            }
            v2[at] = x2;
            if (x2 > n) {
                k2end += 2;
            } else if (y2 > m) {
                k2start += 2;
            } else if (!front) {
                const I at1 = offset + delta - k2;
                if (at1 >= 0 && at1 < length && v1[at1] != -1) {
                    const I x1 = v1[at1];
                    const I y1 = offset + x1 - at1;
                    if (x1 >= n - x2) {
                        splitX = x1;
                        splitY = y1;
                        return true;
                    }
                }
            }
        }
    }
    if (limit == maxD)
        return false; // every path was tried: nothing in common
    // Too many differences to find the shortest script: split where the
    // forward search got furthest, or in the middle.
    if (bestX + bestY > 0 && bestX + bestY < n + m) {
        splitX = bestX;
        splitY = bestY;
    } else {
        splitX = n / 2;
        splitY = m / 2;
    }
    return true;
}

} // namespace detail

template <class Equal>
void AlignSequences(std::size_t oldCount, std::size_t newCount, Equal&& equal,
                    std::vector<std::size_t>& match) {
    match.assign(oldCount, SIZE_MAX);
    std::vector<detail::Range> ranges{{0, oldCount, 0, newCount}};
    std::vector<std::ptrdiff_t> v1, v2;
    while (!ranges.empty()) {
        detail::Range r = ranges.back();
        ranges.pop_back();
        // The common start and end are matched as they stand.
        while (r.a0 < r.a1 && r.b0 < r.b1 && equal(r.a0, r.b0))
            match[r.a0++] = r.b0++;
        while (r.a0 < r.a1 && r.b0 < r.b1 && equal(r.a1 - 1, r.b1 - 1))
            match[--r.a1] = --r.b1;
        if (r.a0 == r.a1 || r.b0 == r.b1)
            continue;
        std::ptrdiff_t x = 0, y = 0;
        if (!detail::Bisect(r, equal, v1, v2, kMaxEditCost, x, y))
            continue;
        const std::size_t ax = r.a0 + static_cast<std::size_t>(x);
        const std::size_t by = r.b0 + static_cast<std::size_t>(y);
        ranges.push_back({ax, r.a1, by, r.b1});
        ranges.push_back({r.a0, ax, r.b0, by});
    }
}

} // namespace compare

} // namespace targetdb

#endif

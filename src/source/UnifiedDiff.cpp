#include "source/UnifiedDiff.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace targetdb::source {

namespace {

// The lines of a text, each with its line end.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

enum class Op { kKeep, kRemove, kAdd };

// The furthest x reached on each diagonal k = x - y after one round d of
// the search, diagonal k at (k + d) / 2.
using Frontier = std::vector<long>;

// Round d of Myers' greedy search: from the frontier of round d - 1 (empty
// for round 0) to that of round d. True, with `next` not complete, when a
// diagonal reaches the end of both texts.
bool Round(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, long d,
           const Frontier& prev, Frontier& next) {
    const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
    next.assign(static_cast<std::size_t>(d + 1), 0);
    for (long i = 0; i <= d; ++i) {
        // Down from diagonal k + 1 (prev[i]) or right from k - 1 (prev[i - 1]).
        long x;
        if (d == 0)
            x = 0;
        else if (i == 0 || (i != d && prev[i - 1] < prev[i]))
            x = prev[i];
        else
            x = prev[i - 1] + 1;
        long y = x - (2 * i - d);
        while (x < n && y < m && a[x] == b[y])
            ++x, ++y;
        next[i] = x;
        if (x >= n && y >= m)
            return true;
    }
    return false;
}

// The shortest edit script between the two line lists (Myers' greedy
// algorithm), as one operation per line. The way back needs the frontier of
// every round; rather than keep them all (memory growing with the square of
// the number of changed lines), it keeps every step-th one, the step doubled
// whenever more than twice the step are kept, and makes the rounds between
// two kept ones again when the way back reaches them.
std::vector<Op> Script(const std::vector<std::string_view>& a,
                       const std::vector<std::string_view>& b) {
    const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
    std::vector<std::pair<long, Frontier>> kept; // (round, its frontier)
    long step = 1;
    long found = -1;
    Frontier prev, next;
    for (long d = 0; d <= n + m; ++d) {
        if (Round(a, b, d, prev, next)) {
            found = d;
            break;
        }
        if (d % step == 0) {
            kept.emplace_back(d, next);
            if (static_cast<long>(kept.size()) > 2 * step) {
                step *= 2;
                std::size_t to = 0;
                for (std::size_t from = 0; from < kept.size(); ++from) {
                    if (kept[from].first % step != 0)
                        continue;
                    if (to != from)
                        kept[to] = std::move(kept[from]);
                    ++to;
                }
                kept.resize(to);
            }
        }
        std::swap(prev, next);
    }
    // Back from the end: round d was entered from the frontier of round d - 1.
    std::vector<Op> ops;
    long x = n, y = m;
    std::vector<Frontier> block; // the frontiers of rounds blockStart, blockStart + 1, ...
    long blockStart = -1;
    for (long d = found; d > 0; --d) {
        const long before = d - 1;
        if (blockStart < 0 || before < blockStart) {
            while (kept.back().first > before)
                kept.pop_back();
            blockStart = kept.back().first;
            block.clear();
            block.push_back(std::move(kept.back().second));
            kept.pop_back();
            for (long r = blockStart + 1; r <= before; ++r) {
                Frontier f;
                Round(a, b, r, block.back(), f);
                block.push_back(std::move(f));
            }
        }
        const Frontier& pv = block[static_cast<std::size_t>(before - blockStart)];
        const long k = x - y;
        const long i = (k + d) / 2;
        long prevK, prevX;
        if (k == -d || (k != d && pv[i - 1] < pv[i])) {
            prevK = k + 1;
            prevX = pv[i];
        } else {
            prevK = k - 1;
            prevX = pv[i - 1];
        }
        const long prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            ops.push_back(Op::kKeep);
            --x, --y;
        }
        ops.push_back(x == prevX ? Op::kAdd : Op::kRemove);
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        ops.push_back(Op::kKeep);
        --x, --y;
    }
    std::reverse(ops.begin(), ops.end());
    return ops;
}

void AppendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out.append(line.data(), line.size());
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

std::string Range(long start, long count) {
    // diff -u names an empty range by the line before it.
    std::string s = std::to_string(count == 0 ? start : start + 1);
    if (count != 1)
        s += "," + std::to_string(count);
    return s;
}

} // namespace

std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after) {
    if (before == after)
        return "";
    const std::vector<std::string_view> a = Lines(before), b = Lines(after);
    const std::vector<Op> ops = Script(a, b);
    const long context = 3;
    std::string out = "--- " + name + "\n+++ " + name + "\n";
    const long total = static_cast<long>(ops.size());
    // Where each operation stands in the two texts.
    std::vector<long> ax(total + 1), bx(total + 1);
    for (long i = 0, x = 0, y = 0; i <= total; ++i) {
        ax[i] = x;
        bx[i] = y;
        if (i < total) {
            if (ops[i] != Op::kAdd)
                ++x;
            if (ops[i] != Op::kRemove)
                ++y;
        }
    }
    long i = 0;
    while (i < total) {
        while (i < total && ops[i] == Op::kKeep)
            ++i;
        if (i == total)
            break;
        // A hunk: from `context` lines before the change to `context` lines
        // after its last change, joining changes closer than twice that.
        long start = std::max(0L, i - context);
        long end = i;
        for (;;) {
            while (end < total && ops[end] != Op::kKeep)
                ++end;
            long keep = end;
            while (keep < total && ops[keep] == Op::kKeep)
                ++keep;
            if (keep < total && keep - end <= 2 * context) {
                end = keep;
                continue;
            }
            end = std::min(total, end + context);
            break;
        }
        out += "@@ -" + Range(ax[start], ax[end] - ax[start]) + " +" +
               Range(bx[start], bx[end] - bx[start]) + " @@\n";
        for (long j = start; j < end; ++j) {
            if (ops[j] == Op::kKeep)
                AppendLine(out, ' ', a[ax[j]]);
            else if (ops[j] == Op::kRemove)
                AppendLine(out, '-', a[ax[j]]);
            else
                AppendLine(out, '+', b[bx[j]]);
        }
        i = end;
    }
    return out;
}

} // namespace targetdb::source

#include "source/UnifiedDiff.h"

#include <algorithm>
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

// The shortest edit script between the two line lists (Myers' greedy
// algorithm), as one operation per line.
std::vector<Op> Script(const std::vector<std::string_view>& a,
                       const std::vector<std::string_view>& b) {
    const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
    const long max = n + m;
    std::vector<long> v(2 * max + 2, 0);
    // The frontier before each round d, kept only for the diagonals -d..d
    // that the way back reads (diagonal k at k + d).
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= max && found < 0; ++d) {
        trace.emplace_back(v.begin() + (max - d), v.begin() + (max + d + 1));
        for (long k = -d; k <= d; k += 2) {
            long x;
            if (k == -d || (k != d && v[max + k - 1] < v[max + k + 1]))
                x = v[max + k + 1];
            else
                x = v[max + k - 1] + 1;
            long y = x - k;
            while (x < n && y < m && a[x] == b[y])
                ++x, ++y;
            v[max + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    // Back from the end through the saved frontiers.
    std::vector<Op> ops;
    long x = n, y = m;
    for (long d = found; d > 0; --d) {
        const std::vector<long>& pv = trace[d];
        const long k = x - y;
        long prevK;
        if (k == -d || (k != d && pv[d + k - 1] < pv[d + k + 1]))
            prevK = k + 1;
        else
            prevK = k - 1;
        const long prevX = pv[d + prevK];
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

// Scans of the parser's UTF-16 text. The length of a NUL-terminated text
// and whether it is plain ASCII, found in one pass. The parser hands every attribute value over this way,
// without its length, and a long value (a register's description) is read
// here once before it is narrowed into the tree.
//
// With SSE2 the text is read eight units at a time from 16-byte aligned
// addresses once the first aligned unit is reached: an aligned 16-byte read
// never crosses into another page, so reading the units after the
// terminator in its block is safe, as the C library's own string functions
// do it. The sanitizers would report those bytes, so their builds (and
// targets without SSE2) take the plain loop.
#ifndef TARGETDB_MODEL_UTF16SCAN_H
#define TARGETDB_MODEL_UTF16SCAN_H

#include <cstddef>
#include <cstdint>

#include "util/Sanitizers.h"

#if TARGETDB_ADDRESS_SANITIZER || TARGETDB_THREAD_SANITIZER || TARGETDB_MEMORY_SANITIZER ||     \
    !defined(__SSE2__)
#define TARGETDB_SCAN_PLAIN 1
#endif

#ifndef TARGETDB_SCAN_PLAIN
#include <emmintrin.h>
#endif

namespace targetdb {

// True, with `length` set to its number of units, when every unit of `text`
// is below 0x80; false (`length` then unset) for any other text.
inline bool ScanAscii(const char16_t* text, std::size_t& length) {
#ifdef TARGETDB_SCAN_PLAIN
    std::size_t len = 0;
    unsigned wide = 0;
    while (text[len] != 0)
        wide |= text[len++];
    if (wide >= 0x80)
        return false;
    length = len;
    return true;
#else
    const char16_t* p = text;
    // Up to seven units one at a time, to the first aligned block.
    while ((reinterpret_cast<std::uintptr_t>(p) & 15) != 0) {
        if (*p == 0) {
            length = static_cast<std::size_t>(p - text);
            return true;
        }
        if (*p >= 0x80)
            return false;
        ++p;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (;; p += 8) {
        __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        // Two mask bits a unit: its terminator test and its ASCII test.
        auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, zero)));
        auto wide = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero))) ^
                    0xFFFFu;
        if (ends != 0) {
            unsigned end = static_cast<unsigned>(__builtin_ctz(ends));
            // Only the units before the terminator count.
            if ((wide & ((1u << end) - 1)) != 0)
                return false;
            length = static_cast<std::size_t>(p - text) + end / 2;
            return true;
        }
        if (wide != 0)
            return false;
    }
#endif
}

// True when the `length` units of `text` are all XML white space (space,
// tab, line feed, carriage return), as the character data between the
// elements of a file mostly is. Reads only the `length` units.
inline bool AllXmlSpace(const char16_t* text, std::size_t length) {
    std::size_t i = 0;
#ifndef TARGETDB_SCAN_PLAIN
    const __m128i space = _mm_set1_epi16(u' ');
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    auto blankBlock = [&](const char16_t* at) {
        __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i blank = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(units, space), _mm_cmpeq_epi16(units, tab)),
            _mm_or_si128(_mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(units, cr)));
        return _mm_movemask_epi8(blank) == 0xFFFF;
    };
    if (length >= 8) {
        for (; i + 8 <= length; i += 8)
            if (!blankBlock(text + i))
                return false;
        // The last units, as the eight that end the text (some read twice).
        return i == length || blankBlock(text + length - 8);
    }
#endif
    for (; i < length; ++i) {
        char16_t c = text[i];
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    }
    return true;
}

} // namespace targetdb

#endif

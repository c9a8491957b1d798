// The one-pass length and ASCII test of the parser's UTF-16 values, and the
// narrowing of long values into the tree that uses it: every start address
// within an aligned block, every length across a few blocks, a unit beyond
// ASCII before the terminator (the value is not ASCII) and after it (it is,
// and the units after the terminator are no part of it), and a value that
// ends at the last unit of a page followed by an unreadable one.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "model/PackedText.h"
#include "model/TreeStorage.h"
#include "model/Utf16Scan.h"

using targetdb::PackedText;
using targetdb::ScanAscii;
using targetdb::TreeStorage;

namespace {

struct Releaser {
    void operator()(TreeStorage* s) const { s->Drop(); }
};

std::string Narrow(const char16_t* text, std::size_t len) {
    std::string out;
    for (std::size_t i = 0; i < len; ++i)
        out.push_back(static_cast<char>(text[i]));
    return out;
}

// Writes a value of `len` units at `offset` units into `buffer`, with
// `wideAt` (when below the buffer's size) set to a unit beyond ASCII and
// every unit after the terminator set to 0xFFFF, so that a read past the
// terminator that counts shows.
constexpr std::size_t kUnits = 96;

const char16_t* Place(char16_t* buffer, std::size_t offset, std::size_t len, std::size_t wideAt) {
    for (std::size_t i = 0; i < kUnits; ++i)
        buffer[i] = 0xFFFF;
    for (std::size_t i = 0; i < len; ++i)
        buffer[offset + i] = static_cast<char16_t>(u'a' + (i % 26));
    buffer[offset + len] = 0;
    if (wideAt < kUnits)
        buffer[wideAt] = u'\u00e9';
    return buffer + offset;
}

} // namespace

TEST(TextScan, LengthAndAsciiAtEveryAlignment) {
    std::unique_ptr<TreeStorage, Releaser> storage(TreeStorage::Make());
    // 16-byte aligned, so that `offset` runs over every position in a block.
    alignas(16) char16_t buffer[kUnits];
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t len = 0; len <= 40; ++len) {
            const char16_t* text = Place(buffer, offset, len, kUnits);
            std::size_t got = 12345;
            ASSERT_TRUE(ScanAscii(text, got)) << "offset " << offset << " length " << len;
            EXPECT_EQ(got, len) << "offset " << offset;
            PackedText value;
            ASSERT_TRUE(value.AssignAsciiPooled(*storage, text));
            EXPECT_EQ(std::string(value.c_str()), Narrow(text, len)) << "offset " << offset;
            EXPECT_EQ(value.size(), len);

            // A unit beyond ASCII at each place before the terminator.
            for (std::size_t at = 0; at < len; ++at) {
                Place(buffer, offset, len, offset + at);
                EXPECT_FALSE(ScanAscii(text, got))
                    << "offset " << offset << " length " << len << " wide at " << at;
                PackedText wide;
                EXPECT_FALSE(wide.AssignAsciiPooled(*storage, text));
                EXPECT_STREQ(wide.c_str(), "");
            }
        }
    }
}

TEST(TextScan, AValueEndingAtAPageEndIsReadNoFurther) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
    auto* units = static_cast<char16_t*>(map);
    const std::size_t count = page / sizeof(char16_t);
    std::unique_ptr<TreeStorage, Releaser> storage(TreeStorage::Make());
    for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 200u}) {
        char16_t* text = units + count - 1 - len;
        for (std::size_t i = 0; i < len; ++i)
            text[i] = u'x';
        text[len] = 0;
        std::size_t got = 0;
        ASSERT_TRUE(ScanAscii(text, got));
        EXPECT_EQ(got, len);
        PackedText value;
        ASSERT_TRUE(value.AssignAsciiPooled(*storage, text));
        EXPECT_EQ(std::string(value.c_str()), std::string(len, 'x'));
    }
    munmap(map, 2 * page);
}

// Character data between elements: only space, tab, line feed and carriage
// return are white space, at any place of any length, and the scan stops at
// the length it is given (the text runs to an unreadable page).
TEST(TextScan, WhiteSpaceIsTheFourXmlSpaceCharacters) {
    const char16_t blanks[] = {u' ', u'\t', u'\n', u'\r'};
    const char16_t others[] = {u'x', 0x0B, 0x0C, 0x85, 0xA0, 0x2028, 0x3000, 0x2020, 0x0920, 0};
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
    auto* pageEnd = static_cast<char16_t*>(map) + page / sizeof(char16_t);
    for (std::size_t len = 0; len <= 37; ++len) {
        char16_t* text = pageEnd - len;
        for (std::size_t i = 0; i < len; ++i)
            text[i] = blanks[i % 4];
        EXPECT_TRUE(targetdb::AllXmlSpace(text, len)) << "length " << len;
        for (std::size_t at = 0; at < len; ++at) {
            for (char16_t other : others) {
                text[at] = other;
                EXPECT_FALSE(targetdb::AllXmlSpace(text, len))
                    << "length " << len << " unit " << static_cast<unsigned>(other) << " at " << at;
            }
            text[at] = blanks[at % 4];
        }
    }
    munmap(map, 2 * page);
}

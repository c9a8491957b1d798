// The writer's rules for names and characters are the parser's: for every
// code point, whether it may start a name, stand in a name, or stand in a
// document of XML 1.0 or 1.1 is what Xerces-C++ says, so a check that
// passes never lets through text that the parser refuses, and refuses
// nothing it reads.
#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>

#include <string>

#include "support/XmlText.h"

using namespace targetdb;

namespace {

using xercesc::XMLChar1_0;
using xercesc::XMLChar1_1;

// UTF-16 of one code point: `high` and, past the BMP, `low`.
void Utf16(std::uint32_t c, XMLCh& high, XMLCh& low) {
    if (c < 0x10000) {
        high = static_cast<XMLCh>(c);
        low = 0;
    } else {
        high = static_cast<XMLCh>(0xD800 + ((c - 0x10000) >> 10));
        low = static_cast<XMLCh>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

TEST(XmlText, CharacterClassesAreTheParsers) {
    int differences = 0;
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        XMLCh high, low;
        Utf16(c, high, low);
        struct Row {
            const char* what;
            bool ours;
            bool parsers;
        } rows[] = {
            {"name start, 1.0", xmltext::IsNameStartChar(c),
             XMLChar1_0::isFirstNameChar(high, low)},
            {"name start, 1.1", xmltext::IsNameStartChar(c),
             XMLChar1_1::isFirstNameChar(high, low)},
            {"name char, 1.0", xmltext::IsNameChar(c), XMLChar1_0::isNameChar(high, low)},
            {"name char, 1.1", xmltext::IsNameChar(c), XMLChar1_1::isNameChar(high, low)},
            {"character, 1.0", xmltext::IsXmlChar(c, false), XMLChar1_0::isXMLChar(high, low)},
            // The parser's class holds what may stand raw; the writer also
            // needs to know what it must write as a reference. U+0085 and
            // U+2028 may stand raw, but would be read as line ends.
            {"raw in 1.1",
             xmltext::IsXmlChar(c, true) &&
                 (!xmltext::NeedsReference11(c) || c == 0x85 || c == 0x2028),
             XMLChar1_1::isXMLChar(high, low)},
        };
        for (const Row& r : rows)
            if (r.ours != r.parsers && ++differences <= 20)
                ADD_FAILURE() << xmltext::CodePoint(c) << ": " << r.what << ": ours " << r.ours
                              << ", the parser's " << r.parsers;
    }
    EXPECT_EQ(0, differences);
}

TEST(XmlText, QualifiedNamesAreTheParsers) {
    xercesc::XMLPlatformUtils::Initialize();
    const char* const names[] = {
        "a",  "a:b", "_x.y-z",   "\xc3\xa9t\xc3\xa9", "a:b:c",     ":a", "a:", ":", "", "1a", "a b",
        "-a", "a:1", "xml:lang", "\xe2\x80\xa8",      "a\xcc\x80", ".a", "a."};
    for (const char* name : names) {
        XMLCh* wide = xercesc::XMLString::transcode(name);
        EXPECT_EQ(XMLChar1_0::isValidQName(wide, xercesc::XMLString::stringLen(wide)),
                  xmltext::IsQName(name))
            << "'" << name << "'";
        xercesc::XMLString::release(&wide);
    }
    xercesc::XMLPlatformUtils::Terminate();
}

TEST(XmlText, Utf8IsDecodedStrictly) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"plain", true},         {"\xc3\xa9", true},          {"\xf0\x9f\x98\x80", true},
        {"\xc3", false},         {"\xc0\xaf", false},         {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xff", false},
        {"\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, xmltext::IsValidValue(c.text, false)) << c.text;
}

} // namespace

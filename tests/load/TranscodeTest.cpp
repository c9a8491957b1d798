// The library turns the parser's UTF-16 names and values into narrow
// strings; they must be byte for byte what Xerces-C++'s XMLString::transcode
// makes of the same text (UTF-8 here), whatever the locale. The fixtures
// hold non-ASCII tags, attribute names and values in three encodings,
// characters outside the Basic Multilingual Plane among them, and every
// boundary of the UTF-8 sequence lengths.
#include <ostream>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <string>

#include "CaseName.h"
#include "LoadFixture.h"

namespace loadtest {
namespace {

// Table cases print by their names.
using testsupport::operator<<;

using xercesc::XMLPlatformUtils;
using xercesc::XMLString;

class XercesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { XMLPlatformUtils::Initialize(); }
    void TearDown() override { XMLPlatformUtils::Terminate(); }
};

const ::testing::Environment* const kXerces =
    ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

// The reference: Xerces-C++'s own conversion of a UTF-16 text.
std::string X(const char16_t* text) {
    static_assert(sizeof(XMLCh) == sizeof(char16_t), "XMLCh is UTF-16");
    char* narrow = XMLString::transcode(reinterpret_cast<const XMLCh*>(text));
    std::string result = narrow ? narrow : "!null";
    XMLString::release(&narrow);
    return result;
}

std::string Attr(const char16_t* name, const char16_t* value) {
    return " " + X(name) + "=\"" + X(value) + "\"";
}

struct TranscodeCase {
    const char* name;
    std::string file; // under tests/data/load/unicode
    std::string (*reference)();
    std::string utf8; // the same outline written directly as UTF-8
};

class Transcode : public LoadTest, public ::testing::WithParamInterface<TranscodeCase> {};

TEST_P(Transcode, MatchesXercesTranscode) {
    const TranscodeCase& c = GetParam();
    ASSERT_EQ(Parse(Data("unicode/" + c.file)), 0);
    const std::string outline = Outline(db);
    EXPECT_EQ(outline, c.reference());
    EXPECT_EQ(outline, c.utf8);
}

std::string Utf8Reference() {
    return X(u"größe") + Attr(u"id", u"日本") + Attr(u"maß", u"Straße \U0001F600 \U0001F600") +
           "\n  " + X(u"日本") + Attr(u"id", u"€") + Attr(u"ключ", u"значение") + "\n  edge" +
           Attr(u"a", u"\u007F|\u0080|\u07FF|\u0800|\uFFFD|\U00010000|\U0010FFFF") + "\n";
}

std::string Latin1Reference() {
    return X(u"grüße") + Attr(u"wert", u"ä ö ü ß") + Attr(u"schön", u"ja") + "\n";
}

std::string Utf16Reference() {
    return X(u"ὕδωρ") + Attr(u"id", u"水") + Attr(u"名前", u"\U0001D11E") + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Transcode,
    ::testing::Values(
        TranscodeCase{"utf8", "utf8.xml", Utf8Reference,
                      "größe id=\"日本\" maß=\"Straße \xF0\x9F\x98\x80 \xF0\x9F\x98\x80\"\n"
                      "  日本 id=\"€\" ключ=\"значение\"\n"
                      "  edge a=\"\x7F|\xC2\x80|\xDF\xBF|\xE0\xA0\x80|\xEF\xBF\xBD|"
                      "\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF\"\n"},
        TranscodeCase{"latin1", "latin1.xml", Latin1Reference,
                      "grüße wert=\"ä ö ü ß\" schön=\"ja\"\n"},
        TranscodeCase{"utf16", "utf16.xml", Utf16Reference,
                      "ὕδωρ id=\"水\" 名前=\"\xF0\x9D\x84\x9E\"\n"}),
    [](const ::testing::TestParamInfo<TranscodeCase>& i) { return std::string(i.param.name); });

class TranscodedTree : public LoadTest {};

TEST_F(TranscodedTree, PathsAndLookupsUseTheConvertedBytes) {
    ASSERT_EQ(Parse(Data("unicode/utf8.xml")), 0);
    DBNode* top = db->GetRoot()->GetFirstChild();
    EXPECT_EQ(std::string(top->GetPath()), "/DB_ROOT/" + X(u"größe") + ":" + X(u"日本"));
    DBNode* child = top->FindChild(X(u"日本").c_str(), X(u"€").c_str());
    ASSERT_NE(child, db->GetNullNode());
    EXPECT_EQ(std::string(child->GetAttributeValue(X(u"ключ").c_str())), X(u"значение"));
}

} // namespace
} // namespace loadtest

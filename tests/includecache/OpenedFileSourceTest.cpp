// How an included file is handed to the parser: under the system id a local
// file source of its name would have, read from the descriptor the loader
// opened, and named in the parser's characters by widening a printable
// ASCII name, which must give what the parser's own transcoding gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "database/OpenedFileSource.h"

using namespace targetdb;

namespace {

using xercesc::XMLString;

class ParserInput : public ::testing::Test {
protected:
    void SetUp() override { xercesc::XMLPlatformUtils::Initialize(); }
    void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }

    static std::u16string Wide(const char* text) {
        XMLCh* t = XMLString::transcode(text);
        std::u16string s(t);
        XMLString::release(&t);
        return s;
    }
    static std::string Narrow(const XMLCh* text) {
        char* t = XMLString::transcode(text);
        std::string s(t);
        XMLString::release(&t);
        return s;
    }
};

TEST_F(ParserInput, SystemIdIsTheLocalFileSourcesOne) {
    // Taken as they are, with "/./" taken out, and relative to the current
    // directory.
    for (const char* path :
         {"/a/b.xml", "//b.xml", "/a/./b.xml", "/a/.././b.xml", "/a/b\\.\\c.xml", "rel.xml"}) {
        SCOPED_TRACE(path);
        std::u16string wide = Wide(path);
        xercesc::LocalFileInputSource named(wide.c_str());
        OpenedFileSource opened(wide.c_str(), -1);
        EXPECT_EQ(Narrow(opened.getSystemId()), Narrow(named.getSystemId()));
    }
}

TEST_F(ParserInput, ReadsTheOpenFileNotTheName) {
    std::string dir = testsupport::MakeTempDir();
    std::string file = dir + "/f.xml";
    const std::string text(70000, 'x'); // more than one read of the parser
    testsupport::WriteFile(file, text);
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(file.c_str()), 0); // the name is gone, the open file stays
    std::u16string wide = Wide(file.c_str());
    OpenedFileSource source(wide.c_str(), fd);
    std::unique_ptr<xercesc::BinInputStream> stream(source.makeStream());
    ASSERT_NE(stream, nullptr);
    std::string read;
    XMLByte buf[4096];
    for (XMLSize_t n; (n = stream->readBytes(buf, sizeof buf)) > 0;)
        read.append(reinterpret_cast<const char*>(buf), n);
    EXPECT_EQ(read, text);
    EXPECT_EQ(stream->curPos(), text.size());
    // A second stream would open the name, which is gone now.
    std::unique_ptr<xercesc::BinInputStream> again(source.makeStream());
    EXPECT_EQ(again, nullptr);
    rmdir(dir.c_str());
}

TEST_F(ParserInput, WidenedNamesAreWhatTranscodingGives) {
    ASSERT_TRUE(PrintableAsciiIsItself());
    struct Case {
        std::string text;
        bool widened;
    };
    std::string printable;
    for (char c = ' '; c <= '~'; ++c)
        printable += c;
    const std::vector<Case> cases = {
        {"/db/board.xml", true},        {printable, true},
        {"/db/caf\xc3\xa9.xml", false}, // not ASCII: left to the transcoder
        {"/db/\x1b$B.xml", false},      // a control character: not printable
        {"/db/\x7f.xml", false},        {"/" + std::string(300, 'a'), false}, // does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        XMLCh out[261];
        bool widened = WidenPrintableAscii(c.text.c_str(), out, 261);
        EXPECT_EQ(widened, c.widened);
        if (widened) {
            EXPECT_EQ(std::u16string(out), Wide(c.text.c_str()));
        }
    }
}

} // namespace

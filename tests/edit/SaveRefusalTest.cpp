// A save writes only text that loads back. When the text it would write
// holds a name that is not an XML name, a prefix the text does not declare, a
// value that is not UTF-8 or holds a character the document's XML version
// cannot hold, or not exactly one document element, SaveFile returns -1 and
// leaves every file as it was. What it does write loads back as the same
// tree.
#include <random>
#include <string>
#include <vector>

#include "EditSupport.h"
#include "targetdb/TargetDBLimits.h"

namespace edittest {
namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// The board declares "p"; its included unit is in a namespace of its own,
// declared on the unit, so that a save keeping the include elements must
// write that declaration with any edit inside the unit.
const char* const kTop = "<board id=\"b\" xmlns:p=\"urn:p\">\n"
                         "  <include href=\"unit.xml\"/>\n"
                         "  <cpu id=\"c\" p:speed=\"1\"/>\n"
                         "</board>\n";
const char* const kUnit = "<q:unit xmlns:q=\"urn:q\" id=\"u\">\n"
                          "  <q:reg id=\"r\" v=\"1\"/>\n"
                          "</q:unit>\n";
const char* const kOld = "old content\n";

class SaveRefusalTest : public DatabaseTest {
public:
    void SetUp() override {
        DatabaseTest::SetUp();
        ext = static_cast<TargetDBLimits*>(db);
        src = dir + "/src";
        WriteFile(src + "/top.xml", kTop);
        WriteFile(src + "/unit.xml", kUnit);
        out = dir + "/out/db.xml";
        WriteFile(out, kOld);
    }
    void Load(const std::string& file = "top.xml") {
        db->Reset();
        ASSERT_EQ(0, db->ParseFile((src + "/" + file).c_str(), true));
    }
    DBNode* Board() { return Root()->GetFirstChild(); }
    DBNode* Cpu() { return Board()->FindChild("cpu", "c"); }
    DBNode* Reg() {
        DBNode* reg = Board()->FindChild("q:unit", "u")->FindChild("q:reg", "r");
        EXPECT_NE(reg, Null());
        return reg;
    }
    // The tree the file at `path` loads into, or a note that it fails.
    std::string Reloaded(const std::string& path) {
        TargetDB* other = static_cast<TargetDBLimits*>(db)->CreateDatabase();
        std::int32_t status = other->ParseFile(path.c_str(), true);
        std::string outline = status == 0 ? Outline(other) : "status " + std::to_string(status);
        delete static_cast<TargetDBLimits*>(other);
        return outline;
    }

    TargetDBLimits* ext = nullptr;
    std::string src;
    std::string out;
};

// An edit, and whether each kind of save refuses the tree it leaves.
struct Refusal {
    const char* what;
    void (*edit)(SaveRefusalTest&);
    bool refusedExpanded;
    bool refusedKept;
};

TEST_F(SaveRefusalTest, TextThatWouldNotLoadIsNotWritten) {
    using T = SaveRefusalTest;
    const Refusal cases[] = {
        {"an attribute name with a blank",
         [](T& t) { t.db->SetAttribute(t.Cpu(), "bad name", "v"); }, true, true},
        {"an empty attribute name", [](T& t) { t.db->SetAttribute(t.Cpu(), "", "x"); }, true, true},
        {"an attribute name starting with a digit",
         [](T& t) { t.db->SetAttribute(t.Cpu(), "1a", "x"); }, true, true},
        {"a tag with a blank", [](T& t) { t.db->AddNode(t.Cpu(), "bad tag", ""); }, true, true},
        {"a tag with markup", [](T& t) { t.db->AddNode(t.Cpu(), "t<x>", "1"); }, true, true},
        {"two colons in a name", [](T& t) { t.db->SetAttribute(t.Cpu(), "p:a:b", "1"); }, true,
         true},
        {"a colon at the start of a name", [](T& t) { t.db->SetAttribute(t.Cpu(), ":a", "1"); },
         true, true},
        {"a colon at the end of a tag", [](T& t) { t.db->AddNode(t.Cpu(), "p:", ""); }, true, true},
        {"an undeclared attribute prefix", [](T& t) { t.db->SetAttribute(t.Cpu(), "x:y", "1"); },
         true, true},
        {"an undeclared tag prefix", [](T& t) { t.db->AddNode(t.Cpu(), "x:t", ""); }, true, true},
        {"a prefix declared only on a later sibling",
         [](T& t) {
             t.db->AddNode(t.Cpu(), "x:t", "");
             t.db->SetAttribute(t.db->AddNode(t.Board(), "other", ""), "xmlns:x", "urn:x");
         },
         true, true},
        {"the prefix xmlns on a tag", [](T& t) { t.db->AddNode(t.Cpu(), "xmlns:t", ""); }, true,
         true},
        {"a prefix declared empty (XML 1.0)",
         [](T& t) {
             t.db->SetAttribute(t.Cpu(), "xmlns:x", "");
             t.db->SetAttribute(t.Cpu(), "x:y", "1");
         },
         true, true},
        {"xml bound to another namespace",
         [](T& t) { t.db->SetAttribute(t.Cpu(), "xmlns:xml", "urn:other"); }, true, true},
        {"xmlns declared", [](T& t) { t.db->SetAttribute(t.Cpu(), "xmlns:xmlns", "urn:other"); },
         true, true},
        {"two prefixes of one namespace with the same local name",
         [](T& t) {
             t.db->SetAttribute(t.Cpu(), "xmlns:p2", "urn:p");
             t.db->SetAttribute(t.Cpu(), "p2:speed", "2");
         },
         true, true},
        {"a C0 control", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "a\x01"); }, true, true},
        {"ESC in a 1.0 file", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "\x1b[0m"); }, true,
         true},
        {"U+FFFE", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "\xef\xbf\xbe"); }, true, true},
        {"U+FFFF", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "\xef\xbf\xbf"); }, true, true},
        {"an encoded surrogate", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "\xed\xa0\x80"); },
         true, true},
        {"a byte that is not UTF-8", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "a\xff"); }, true,
         true},
        {"a cut UTF-8 sequence", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "\xc3"); }, true,
         true},
        {"an overlong UTF-8 sequence", [](T& t) { t.db->SetAttribute(t.Cpu(), "v", "\xc0\xaf"); },
         true, true},
        {"a bad value in included content", [](T& t) { t.db->SetAttribute(t.Reg(), "v", "\x02"); },
         true, true},
        {"an included element whose declaration was removed",
         [](T& t) {
             ASSERT_EQ(0, t.ext->RemoveAttribute(t.Reg()->GetParent(), "xmlns:q"));
             t.db->SetAttribute(t.Reg(), "v", "2");
         },
         true, true},
        {"the document element removed", [](T& t) { ASSERT_EQ(0, t.ext->RemoveNode(t.Board())); },
         true, true},
    };
    for (const Refusal& c : cases) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", keeping includes" : ", expanded"));
            Load();
            c.edit(*this);
            const bool refused = keep ? c.refusedKept : c.refusedExpanded;
            const std::int32_t result = db->SaveFile(out.c_str(), 2, true, keep);
            if (refused) {
                EXPECT_EQ(-1, result);
                EXPECT_EQ(kOld, ReadFile(out)) << "the old file is unchanged";
                EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir + "/out"))
                    << "no temporary file is left";
            } else {
                EXPECT_EQ(0, result);
                WriteFile(out, kOld);
            }
        }
    }
}

// The same refusals through the C table, which has a database of its own.
TEST_F(SaveRefusalTest, TheCTableRefusesTheSameSaves) {
    TargetDBCApi* api = testsupport::Library::Get().CreateParserC();
    ASSERT_NE(api, nullptr);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> attributes; // set on the cpu in order
        const char* tag; // added below the cpu when not null
        bool removeDocument;
        std::int32_t result;
    };
    const Case cases[] = {
        {"an attribute name with a blank", {{"bad name", "v"}}, nullptr, false, -1},
        {"an empty attribute name", {{"", "v"}}, nullptr, false, -1},
        {"a tag with a blank", {}, "bad tag", false, -1},
        {"two colons in a name", {{"p:a:b", "1"}}, nullptr, false, -1},
        {"an undeclared prefix", {{"x:y", "1"}}, nullptr, false, -1},
        {"an undeclared tag prefix", {}, "x:t", false, -1},
        {"an empty declaration in XML 1.0", {{"xmlns:x", ""}, {"x:y", "1"}}, nullptr, false, -1},
        {"a C0 control", {{"v", "\x1b"}}, nullptr, false, -1},
        {"U+FFFF", {{"v", "\xef\xbf\xbf"}}, nullptr, false, -1},
        {"a byte that is not UTF-8", {{"v", "\xfe"}}, nullptr, false, -1},
        {"no document element", {}, nullptr, true, -1},
        {"a prefix declared on the element", {{"xmlns:x", "urn:x"}, {"x:y", "1"}}, "x:t", false, 0},
    };
    const std::string top = src + "/top.xml";
    for (const Case& c : cases) {
        for (int keep : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", keeping includes" : ", expanded"));
            api->Reset();
            ASSERT_EQ(0, api->ParseFile(top.c_str(), 1));
            TargetDBNode* cpu = api->FindNodeByPath("board:b/cpu:c");
            ASSERT_NE(cpu, api->GetNullNode());
            for (const auto& [name, value] : c.attributes)
                api->SetAttribute(cpu, name, value);
            if (c.tag != nullptr)
                api->AddNode(cpu, c.tag, "");
            if (c.removeDocument)
                api->Reset();
            WriteFile(out, kOld);
            EXPECT_EQ(c.result, api->SaveFile(out.c_str(), 2, 1, keep));
            if (c.result != 0) {
                EXPECT_EQ(kOld, ReadFile(out));
            }
            EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir + "/out"));
        }
    }
    api->Reset();
    testsupport::Library::Get().DestroyParserC();
}

TEST_F(SaveRefusalTest, ARefusedSaveCreatesNoFile) {
    Load();
    db->SetAttribute(Cpu(), "bad name", "v");
    const std::string fresh = dir + "/out/new.xml";
    for (bool keep : {false, true}) {
        EXPECT_EQ(-1, db->SaveFile(fresh.c_str(), 2, false, keep));
        EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir + "/out"));
    }
}

// A top file whose document element is an include element: removing the
// include element removes the content it loaded with it, so that neither
// save has a document left to write.
TEST_F(SaveRefusalTest, RemovingATopLevelIncludeElementLeavesNoDocument) {
    WriteFile(src + "/wrapper.xml", "<include href=\"unit.xml\"/>\n");
    Load("wrapper.xml");
    ASSERT_EQ(0, ext->RemoveNode(Root()->GetFirstChild()));
    EXPECT_EQ(db->GetNullNode(), Root()->GetFirstChild());
    EXPECT_EQ(-1, db->SaveFile(out.c_str(), 2, true, true));
    EXPECT_EQ(-1, db->SaveFile(out.c_str(), 2, true, false));
    EXPECT_EQ(kOld, ReadFile(out));
}

TEST_F(SaveRefusalTest, DeclaredPrefixesAndTheXmlPrefixAreWritten) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> attributes; // set on the cpu in order
        const char* tag; // added below the cpu when not null
    };
    const Case cases[] = {
        {"a prefix declared on the document element", {{"p:mode", "fast"}}, nullptr},
        {"a prefix declared on the element itself", {{"xmlns:x", "urn:x"}, {"x:y", "1"}}, "x:t"},
        {"the xml prefix", {{"xml:lang", "en"}}, nullptr},
        {"a default namespace", {{"xmlns", "urn:d"}}, "plain"},
        {"two prefixes of one namespace, other local names",
         {{"xmlns:p2", "urn:p"}, {"p2:other", "2"}},
         nullptr},
        {"tab, line feed, carriage return and U+007F", {{"v", "a\tb\nc\rd\x7f"}}, nullptr},
    };
    for (const Case& c : cases) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", keeping includes" : ", expanded"));
            Load();
            for (const auto& [name, value] : c.attributes)
                db->SetAttribute(Cpu(), name, value);
            if (c.tag != nullptr)
                db->AddNode(Cpu(), c.tag, "n");
            const std::string expected = Outline(db);
            ASSERT_EQ(0, db->SaveFile(out.c_str(), 2, true, keep));
            if (keep) {
                // The saved file sits beside another copy of the unit.
                WriteFile(dir + "/out/unit.xml", kUnit);
            }
            EXPECT_EQ(keep ? expected : Outline(db, Root(), true), Reloaded(out)) << ReadFile(out);
            ::unlink((dir + "/out/unit.xml").c_str());
        }
    }
}

TEST_F(SaveRefusalTest, AKeptSaveIntoPrefixedIncludedContentWritesItsDeclaration) {
    Load();
    db->SetAttribute(Reg(), "v", "2");
    db->AddNode(Reg(), "q:field", "f");
    const std::string expected = Outline(db);
    ASSERT_EQ(0, db->SaveFile(out.c_str(), 2, true, true));
    const std::string text = ReadFile(out);
    EXPECT_EQ(std::string(kDeclaration) + "<board id=\"b\" xmlns:p=\"urn:p\">\n"
                                          "  <include href=\"unit.xml\"/>\n"
                                          "  <q:unit xmlns:q=\"urn:q\" id=\"u\">\n"
                                          "    <q:reg id=\"r\" v=\"2\">\n"
                                          "      <q:field id=\"f\"/>\n"
                                          "    </q:reg>\n"
                                          "  </q:unit>\n"
                                          "  <cpu id=\"c\" p:speed=\"1\"/>\n"
                                          "</board>\n",
              text);
    WriteFile(dir + "/out/unit.xml", kUnit);
    EXPECT_EQ(expected, Reloaded(out));
}

// A file read as XML 1.1 is saved as XML 1.1: the controls it allows are
// written as character references and read back as the same values. The
// same values in a file read as XML 1.0 cannot be written.
TEST_F(SaveRefusalTest, XmlOnePointOneIsWrittenBackAsOnePointOne) {
    WriteFile(src + "/v11.xml", "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
                                "<board id=\"b\" esc=\"a&#x1B;b\" c1=\"&#x85;&#x9F;\"/>\n");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keeping includes" : "expanded");
        Load("v11.xml");
        ASSERT_STREQ("a\x1b"
                     "b",
                     Board()->GetAttributeValue("esc"));
        db->SetAttribute(Board(), "set", "\x01\x7f\xe2\x80\xa8z");
        const std::string expected = Outline(db);
        ASSERT_EQ(0, db->SaveFile(out.c_str(), 2, true, keep));
        EXPECT_EQ("<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n\n"
                  "<board id=\"b\" esc=\"a&#x1B;b\" c1=\"&#x85;&#x9F;\" "
                  "set=\"&#x1;&#x7F;&#x2028;z\"/>\n",
                  ReadFile(out));
        EXPECT_EQ(expected, Reloaded(out));
    }
    // Reset forgets the version: a 1.0 file with the same value refuses.
    Load("top.xml");
    db->SetAttribute(Cpu(), "esc",
                     "a\x1b"
                     "b");
    WriteFile(out, kOld);
    for (bool keep : {false, true}) {
        EXPECT_EQ(-1, db->SaveFile(out.c_str(), 2, true, keep));
        EXPECT_EQ(kOld, ReadFile(out));
    }
}

// Random names and values, many of them bad, set and added on a loaded
// tree: every save that reports success loads back as the tree that was
// saved, and every refused one leaves the old file.
TEST_F(SaveRefusalTest, RandomEditsEitherSaveAndLoadBackOrLeaveTheFile) {
    // Mostly good names and values, built from parts; one in four gets a bad
    // part at a random place.
    const std::vector<std::string> prefixes = {
        "", "", "", "x:", "p:", "q:", "xml:", "xmlns:", "zz:", "xmlns"};
    const std::vector<std::string> locals = {"a", "b", "x", "p", "_n", "\xc3\xa9", "r-1.2"};
    const std::vector<std::string> badNameParts = {":",    " ", "",  "1", "-", "\xe2\x80\xa8",
                                                   "\xff", "<", "\""};
    const std::vector<std::string> values = {
        "v",        "",      "&",     "<\"'>",    "\t\n\r",
        "\xc3\xa9", "urn:p", "urn:x", "\xc2\x85", "http://www.w3.org/XML/1998/namespace"};
    const std::vector<std::string> badValueParts = {"\x01",         "\x1b", "\x7f", "\xef\xbf\xbe",
                                                    "\xed\xa0\x80", "\xc3", "\xff"};
    std::mt19937 random(20261231);
    auto any = [&random](const std::vector<std::string>& parts) {
        return parts[std::uniform_int_distribution<std::size_t>(0, parts.size() - 1)(random)];
    };
    auto spoil = [&](std::string text, const std::vector<std::string>& bad) {
        if (random() % 4 == 0)
            text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(random),
                        any(bad));
        return text;
    };
    auto name = [&] { return spoil(any(prefixes) + any(locals), badNameParts); };
    auto value = [&] { return spoil(any(values), badValueParts); };
    WriteFile(src + "/v11.xml", "<?xml version=\"1.1\"?>\n<board id=\"b\" xmlns:x=\"urn:x\"/>\n");
    int saved = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        Load(round % 3 == 0 ? "v11.xml" : "top.xml");
        std::vector<DBNode*> nodes{Board()};
        for (int edit = 0; edit < 3; ++edit) {
            DBNode* at =
                nodes[std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(random)];
            if (random() % 3 == 0) {
                DBNode* added = db->AddNode(at, name().c_str(), "n");
                if (added != Null())
                    nodes.push_back(added);
            } else {
                db->SetAttribute(at, name().c_str(), value().c_str());
            }
        }
        const bool keep = random() % 2 == 0;
        const std::string expected = keep ? Outline(db) : Outline(db, Root(), true);
        WriteFile(out, kOld);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + expected);
        if (db->SaveFile(out.c_str(), 0, random() % 2 == 0, keep) == 0) {
            ++saved;
            if (keep)
                WriteFile(dir + "/out/unit.xml", kUnit);
            EXPECT_EQ(expected, Reloaded(out)) << ReadFile(out);
            ::unlink((dir + "/out/unit.xml").c_str());
        } else {
            ++refused;
            EXPECT_EQ(kOld, ReadFile(out));
            EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir + "/out"));
        }
    }
    // Both outcomes must occur, or the test shows nothing.
    EXPECT_GT(saved, 20);
    EXPECT_GT(refused, 20);
}

} // namespace
} // namespace edittest

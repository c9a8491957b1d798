// A loaded node keeps its attributes compactly and makes attribute objects
// only when a caller asks for them. These tests hold on to what the
// interface hands out (attribute objects and value texts) and check that it
// stays valid, in place and in order through the making of the objects, a
// second parse that merges into the node, and edits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Capture.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDB.h"

namespace {

using testsupport::Library;

class AttributeObjects : public ::testing::Test {
protected:
    void SetUp() override {
        db = Library::Get().CreateParserCPP();
        db->Reset();
    }
    void TearDown() override {
        db->Reset();
        Library::Get().DestroyParserCPP();
    }

    std::int32_t Load(const std::string& name, const std::string& text) {
        testsupport::WriteFile(dir + "/" + name, text);
        testsupport::StdoutCapture quiet;
        std::int32_t status = db->ParseFile((dir + "/" + name).c_str(), true);
        quiet.Finish();
        return status;
    }

    // Every attribute of `node` as it is walked: the object, its name and value.
    std::vector<std::pair<DBAttribute*, std::string>> Walk(DBNode* node) {
        std::vector<std::pair<DBAttribute*, std::string>> out;
        for (DBAttribute* a = node->GetFirstAttribute(); a != db->GetNullAttribute();
             a = a->GetNext())
            out.emplace_back(a, std::string(a->GetName()) + "=" + a->GetValue());
        return out;
    }

    DBNode* Node(const char* tag, const char* id) { return db->FindNode(db->GetRoot(), tag, id); }

    TargetDB* db = nullptr;
    testsupport::TempDir temp;
    const std::string dir = temp.path();
};

// Values of every kind of length: empty, short, the longest kept in place
// and one more, long, and non-ASCII (more bytes than characters).
const char kValues[] = "<db id=\"d\"><n id=\"1\" empty=\"\" short=\"ab\" eleven=\"abcdefghijk\""
                       " twelve=\"abcdefghijkl\" long=\"abcdefghijklmnopqrstuvwxyz0123456789\""
                       " wide=\"\xc3\xa9\xc3\xa8\xe2\x82\xac\"/></db>\n";

TEST_F(AttributeObjects, ValueTextsStayWhereTheyAreWhenObjectsAreMade) {
    ASSERT_EQ(Load("v.xml", kValues), 0);
    DBNode* n = Node("n", "1");
    ASSERT_NE(n, db->GetNullNode());
    const char* names[] = {"id", "empty", "short", "eleven", "twelve", "long", "wide"};
    std::vector<const char*> before;
    for (const char* name : names)
        before.push_back(n->GetAttributeValue(name));

    auto walked = Walk(n);
    ASSERT_EQ(walked.size(), 7u);
    const char* expected[] = {"id=1",
                              "empty=",
                              "short=ab",
                              "eleven=abcdefghijk",
                              "twelve=abcdefghijkl",
                              "long=abcdefghijklmnopqrstuvwxyz0123456789",
                              "wide=\xc3\xa9\xc3\xa8\xe2\x82\xac"};
    for (size_t i = 0; i < walked.size(); ++i) {
        EXPECT_EQ(walked[i].second, expected[i]);
        EXPECT_EQ(walked[i].first->GetValue(), before[i]) << names[i];
        EXPECT_EQ(n->FindAttribute(names[i]), walked[i].first) << names[i];
    }
    // The objects are made once: a second walk hands out the same ones.
    auto again = Walk(n);
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(again[i].first, walked[i].first);
}

// Values are copied as they are at every length around the room a value has
// in place (eleven characters), with a character beyond ASCII at every
// position, and with the last ASCII character and the first one beyond it;
// ids of those lengths find their node.
TEST_F(AttributeObjects, ValuesOfEveryLengthAndCharacterReadBackAsWritten) {
    const std::string letters = "abcdefghijklmnop";
    const std::string wide = "\xc3\xa9";                     // U+00E9
    std::vector<std::pair<std::string, std::string>> values; // name, value
    for (size_t n = 0; n <= 14; ++n)
        values.emplace_back("len" + std::to_string(n), letters.substr(0, n));
    for (size_t length : {10u, 11u, 12u})
        for (size_t at = 0; at < length; ++at)
            values.emplace_back("wide" + std::to_string(length) + "_" + std::to_string(at),
                                letters.substr(0, at) + wide +
                                    letters.substr(at + 1, length - at - 1));
    for (const char* pre : {"", "a"}) { // the last ASCII character and U+0080, first or second
        values.emplace_back(std::string("del") + pre, std::string(pre) + "\x7f" + "b");
        values.emplace_back(std::string("c1") + pre, std::string(pre) + "\xc2\x80" + "b");
    }

    std::string xml = "<db id=\"d\">";
    for (size_t i = 0; i < values.size(); i += 12) { // a few attributes to an element
        xml += "<n id=\"" + std::to_string(i) + "\"";
        for (size_t j = i; j < values.size() && j < i + 12; ++j)
            xml += " " + values[j].first + "=\"" + values[j].second + "\"";
        xml += "/>";
    }
    for (size_t n = 9; n <= 13; ++n)
        xml += "<m id=\"" + letters.substr(0, n) + "\" n=\"" + std::to_string(n) + "\"/>";
    xml += "</db>\n";
    ASSERT_EQ(Load("lengths.xml", xml), 0);

    for (size_t i = 0; i < values.size(); ++i) {
        DBNode* n = Node("n", std::to_string(i - i % 12).c_str());
        ASSERT_NE(n, db->GetNullNode()) << values[i].first;
        EXPECT_EQ(n->GetAttributeValue(values[i].first.c_str()), values[i].second)
            << values[i].first;
    }
    for (size_t n = 9; n <= 13; ++n) {
        DBNode* m = Node("m", letters.substr(0, n).c_str());
        ASSERT_NE(m, db->GetNullNode()) << n;
        EXPECT_EQ(std::string(m->GetAttributeValue("n")), std::to_string(n));
    }
}

// The parser hands the names of an element's attributes over in buffers it
// reuses element after element: names that share a beginning, longer and
// shorter ones in turn at the same place in the list, each keep their own.
TEST_F(AttributeObjects, NamesThatShareABeginningKeepTheirOwn) {
    const std::vector<std::string> names = {"a",    "abcdef", "ab",      "abcde",  "abc",
                                            "abcd", "b",      "abcdefg", "abcdeg", "abd"};
    std::string xml = "<db id=\"d\">";
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j)
            if (i != j)
                xml += "<e id=\"" + std::to_string(i) + "_" + std::to_string(j) + "\" " + names[i] +
                       "=\"x\" " + names[j] + "=\"y\"/>";
    xml += "</db>\n";
    ASSERT_EQ(Load("names.xml", xml), 0);
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j) {
            if (i == j)
                continue;
            std::string id = std::to_string(i) + "_" + std::to_string(j);
            DBNode* e = Node("e", id.c_str());
            ASSERT_NE(e, db->GetNullNode()) << id;
            auto walked = Walk(e);
            ASSERT_EQ(walked.size(), 3u) << id;
            EXPECT_EQ(walked[1].second, names[i] + "=x") << id;
            EXPECT_EQ(walked[2].second, names[j] + "=y") << id;
        }
}

// A second parse into the same tree merges an element into the loaded node:
// one value changes, one attribute is added. Whatever was handed out before
// stays valid, whether or not the objects had been made by then.
TEST_F(AttributeObjects, HandedOutAttributesSurviveAMergingParse) {
    for (bool objectsFirst : {false, true}) {
        SCOPED_TRACE(objectsFirst ? "objects made before the merge" : "no objects before");
        db->Reset();
        ASSERT_EQ(Load("a.xml", "<db id=\"d\"><n id=\"1\" a=\"x\" b=\"y\"/></db>\n"), 0);
        DBNode* n = Node("n", "1");
        const char* a = n->GetAttributeValue("a");
        std::vector<std::pair<DBAttribute*, std::string>> held;
        if (objectsFirst)
            held = Walk(n);

        ASSERT_EQ(Load("b.xml", "<db id=\"d\"><n id=\"1\" b=\"z\" c=\"w\"/></db>\n"), 0);
        ASSERT_EQ(Node("n", "1"), n) << "the second document did not merge into the node";
        EXPECT_EQ(n->GetAttributeValue("a"), a);
        EXPECT_STREQ(a, "x");
        auto walked = Walk(n);
        std::vector<std::string> texts;
        for (auto& w : walked)
            texts.push_back(w.second);
        EXPECT_EQ(texts, (std::vector<std::string>{"id=1", "a=x", "b=z", "c=w"}));
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(walked[i].first, held[i].first) << held[i].second;
    }
}

// Making a node's attribute objects gives the node bookkeeping of its own,
// which then also serves its child list: a merging parse that follows finds
// the children the node had (one, which needs no bookkeeping, or a long list
// with an index), merges into them and appends the new ones after them.
TEST_F(AttributeObjects, ChildrenAreFoundAndAppendedAfterTheObjectsAreMade) {
    for (int before : {1, 40}) {
        SCOPED_TRACE(std::to_string(before) + " children before");
        db->Reset();
        std::string first = "<db id=\"d\"><g id=\"g\" a=\"x\">";
        for (int i = 0; i < before; ++i)
            first += "<r id=\"r" + std::to_string(i) + "\"/>";
        ASSERT_EQ(Load("a.xml", first + "</g></db>\n"), 0);
        DBNode* g = Node("g", "g");
        ASSERT_EQ(Walk(g).size(), 2u);

        ASSERT_EQ(Load("b.xml", "<db id=\"d\"><g id=\"g\"><r id=\"r0\" m=\"1\"/><r id=\"new1\"/>"
                                "<r id=\"new2\"/></g></db>\n"),
                  0);
        std::vector<std::string> ids;
        for (DBNode* c = g->GetFirstChild(); c != db->GetNullNode(); c = c->GetNextSibling())
            ids.push_back(c->GetAttributeValue("id"));
        ASSERT_EQ(ids.size(), std::size_t(before) + 2);
        EXPECT_EQ(ids[0], "r0");
        EXPECT_EQ(ids[ids.size() - 2], "new1");
        EXPECT_EQ(ids.back(), "new2");
        EXPECT_STREQ(Node("r", "r0")->GetAttributeValue("m"), "1");
        for (const std::string& id : ids)
            EXPECT_NE(g->FindChild("r", id.c_str()), db->GetNullNode()) << id;
    }
}

TEST_F(AttributeObjects, EditsKeepEarlierTextsAndAppendAtTheEnd) {
    ASSERT_EQ(Load("e.xml", "<db id=\"d\"><n id=\"1\" a=\"x\" b=\"y\"/></db>\n"), 0);
    DBNode* n = Node("n", "1");
    const char* a = n->GetAttributeValue("a");
    DBAttribute* added = db->SetAttribute(n, "c", "new");
    DBAttribute* changed = db->SetAttribute(n, "b", "changed");
    EXPECT_EQ(n->GetAttributeValue("a"), a);
    EXPECT_STREQ(a, "x");
    auto walked = Walk(n);
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[2].first, changed);
    EXPECT_EQ(walked[2].second, "b=changed");
    EXPECT_EQ(walked[3].first, added);
    EXPECT_EQ(walked[3].second, "c=new");

    testsupport::StdoutCapture dump;
    n->Print(stdout, 0);
    std::fflush(stdout);
    EXPECT_EQ(dump.Finish(), "Tag: n <modified>\n    id = 1\n    a = x\n    b = changed "
                             "<modified>\n    c = new <modified>\n");
}

// Lookups by "id" among siblings whose ids differ only past the part kept
// in place, or not at all but in length; elements that repeat an id merge
// into the node with exactly that id.
TEST_F(AttributeObjects, IdLookupsCompareWholeValues) {
    ASSERT_EQ(Load("ids.xml", "<db id=\"d\">"
                              "<r id=\"abcdefghijk\" k=\"11\"/>"
                              "<r id=\"abcdefghijkl\" k=\"12\"/>"
                              "<r id=\"abcdefghijkm\" k=\"12m\"/>"
                              "<r k=\"none\"/>"
                              "<r id=\"\" k=\"empty\"/>"
                              "<r id=\"abcdefghijklmnopqrstuvwxyz\" k=\"26\"/>"
                              "<r id=\"\xc3\xa9t\xc3\xa9\" k=\"wide\"/>"
                              "<r id=\"abcdefghijkl\" more=\"merged\"/>"
                              "<r id=\"abcdefghijklmnopqrstuvwxyz\" more=\"merged\"/>"
                              "</db>\n"),
              0);
    DBNode* top = Node("db", "d");
    struct Case {
        const char* id;
        const char* k; // the k attribute of the node found; null: none found
    };
    const Case cases[] = {
        {"abcdefghijk", "11"},
        {"abcdefghijkl", "12"},
        {"abcdefghijkm", "12m"},
        {"abcdefghij", nullptr},
        {"abcdefghijklm", nullptr},
        // A missing "id" counts as empty: the element with an empty one
        // merged into the one without.
        {"", "empty"},
        {"abcdefghijklmnopqrstuvwxyz", "26"},
        {"abcdefghijklmnopqrstuvwxyZ", nullptr},
        {"\xc3\xa9t\xc3\xa9", "wide"},
    };
    for (const Case& c : cases) {
        DBNode* found = top->FindChild("r", c.id);
        if (c.k == nullptr) {
            EXPECT_EQ(found, db->GetNullNode()) << c.id;
            continue;
        }
        ASSERT_NE(found, db->GetNullNode()) << c.id;
        EXPECT_STREQ(found->GetAttributeValue("k"), c.k) << c.id;
    }
    EXPECT_STREQ(top->FindChild("r", "abcdefghijkl")->GetAttributeValue("more"), "merged");
    EXPECT_STREQ(top->FindChild("r", "abcdefghijklmnopqrstuvwxyz")->GetAttributeValue("more"),
                 "merged");
    int count = 0;
    for (DBNode* r = top->GetFirstChild(); r != db->GetNullNode(); r = r->GetNextSibling())
        ++count;
    EXPECT_EQ(count, 6);
}

// A node's children are found by tag and "id" after their keys change by
// edits: in short lists, which are scanned, and in long ones, which have an
// index.
TEST_F(AttributeObjects, ChildrenAreFoundUnderTheirChangedKeys) {
    for (int count : {2, 10, 40}) {
        SCOPED_TRACE(std::to_string(count) + " children");
        db->Reset();
        std::string text = "<db id=\"d\">";
        for (int i = 0; i < count; ++i)
            text += "<r id=\"" + std::to_string(i) + "\"/>";
        text += "<r/></db>\n";
        ASSERT_EQ(Load("keys.xml", text), 0);
        DBNode* top = Node("db", "d");
        DBNode* changed = top->FindChild("r", "1");
        ASSERT_NE(changed, db->GetNullNode());
        db->SetAttribute(changed, "id", "renamed");
        EXPECT_EQ(top->FindChild("r", "renamed"), changed);
        EXPECT_EQ(top->FindChild("r", "1"), db->GetNullNode());
        // The child without an id gains one.
        DBNode* plain = top->FindChild("r", "");
        ASSERT_NE(plain, db->GetNullNode());
        db->SetAttribute(plain, "id", "given");
        EXPECT_EQ(top->FindChild("r", "given"), plain);
        EXPECT_EQ(top->FindChild("r", ""), db->GetNullNode());
        DBNode* added = db->AddNode(top, "r", "added");
        EXPECT_EQ(top->FindChild("r", "added"), added);
        EXPECT_EQ(db->AddNode(top, "r", "renamed"), changed);
    }
}

// In a long list the last child's key can change again and again: an
// instance element gives the top element of its file an id of its own once
// the file's tree is appended, so the child is taken out of the index under
// its old key and put back under the new one. Every child stays found under
// its own key, and no old key finds anything.
TEST_F(AttributeObjects, TheLastChildOfALongListChangesItsKeyManyTimes) {
    const int files = 150;
    for (int f = 0; f < files; ++f)
        testsupport::WriteFile(dir + "/f" + std::to_string(f) + ".xml",
                               "<r id=\"f" + std::to_string(f) + "\" from=\"" + std::to_string(f) +
                                   "\"/>\n");
    std::string text = "<db id=\"d\">";
    for (int i = 0; i < 300; ++i) {
        text += "<r id=\"r" + std::to_string(i) + "\"/>";
        if (i >= 40 && i - 40 < files)
            text += "<instance href=\"f" + std::to_string(i - 40) + ".xml\" id=\"i" +
                    std::to_string(i - 40) + "\"/>";
    }
    text += "</db>\n";
    ASSERT_EQ(Load("long.xml", text), 0);
    DBNode* top = Node("db", "d");
    for (int i = 0; i < 300; ++i) {
        DBNode* r = top->FindChild("r", ("r" + std::to_string(i)).c_str());
        ASSERT_NE(r, db->GetNullNode()) << i;
        EXPECT_EQ(std::string(r->GetAttributeValue("id")), "r" + std::to_string(i));
    }
    for (int f = 0; f < files; ++f) {
        DBNode* given = top->FindChild("r", ("i" + std::to_string(f)).c_str());
        ASSERT_NE(given, db->GetNullNode()) << f;
        EXPECT_EQ(std::string(given->GetAttributeValue("from")), std::to_string(f));
        EXPECT_EQ(top->FindChild("r", ("f" + std::to_string(f)).c_str()), db->GetNullNode()) << f;
    }
}

} // namespace

// Siblings with the same attribute names share how their names are kept;
// each must still read its own names, in order, from its records, from the
// objects made later and after an edit of one of them. The counts take the
// short path of a load (a few attributes), the general one (more than the
// short path takes, filled into the node's room one at a time) and more
// than a node keeps in place.
class SharedNames : public AttributeObjects, public ::testing::WithParamInterface<int> {};

TEST_P(SharedNames, EachSiblingReadsItsOwnNamesBeforeAndAfterAnEdit) {
    const int count = GetParam();
    // r1 and r2 carry the same names; r3 differs in its last one.
    auto element = [count](const char* id, const char* last) {
        std::string e = std::string("<r id=\"") + id + "\"";
        for (int i = 1; i < count; ++i)
            e += " a" + std::to_string(i) + "=\"" + id + "-" + std::to_string(i) + "\"";
        return e + " " + last + "=\"" + id + "-last\"/>";
    };
    ASSERT_EQ(Load("s.xml", std::string("<db id=\"d\">") + element("1", "z") + element("2", "z") +
                                element("3", "y") + "</db>\n"),
              0);
    auto expected = [count](const char* id, const char* last) {
        std::vector<std::string> out{std::string("id=") + id};
        for (int i = 1; i < count; ++i)
            out.push_back("a" + std::to_string(i) + "=" + id + "-" + std::to_string(i));
        out.push_back(std::string(last) + "=" + id + "-last");
        return out;
    };
    auto printed = [](const std::vector<std::string>& attributes) {
        std::string text = "Tag: r\n";
        for (const std::string& a : attributes) {
            std::size_t eq = a.find('=');
            text += "    " + a.substr(0, eq) + " = " + a.substr(eq + 1) + "\n";
        }
        return text;
    };
    auto walkedTexts = [this](DBNode* n) {
        std::vector<std::string> out;
        for (auto& w : Walk(n))
            out.push_back(w.second);
        return out;
    };
    struct Sibling {
        const char* id;
        const char* last;
    } siblings[] = {{"1", "z"}, {"2", "z"}, {"3", "y"}};

    // From the records, before any object is made.
    for (const Sibling& s : siblings) {
        DBNode* n = Node("r", s.id);
        ASSERT_NE(n, db->GetNullNode()) << s.id;
        testsupport::StdoutCapture dump;
        n->Print(stdout, 0);
        std::fflush(stdout);
        EXPECT_EQ(dump.Finish(), printed(expected(s.id, s.last))) << s.id;
        EXPECT_STREQ(n->GetAttributeValue(s.last), (std::string(s.id) + "-last").c_str());
    }

    // An attribute added to r1 is r1's alone; r2 reads its records as before.
    DBNode* r1 = Node("r", "1");
    ASSERT_NE(db->SetAttribute(r1, "extra", "x"), nullptr);
    std::vector<std::string> r1After = expected("1", "z");
    r1After.push_back("extra=x");
    EXPECT_EQ(walkedTexts(r1), r1After);
    for (const Sibling& s : {siblings[1], siblings[2]}) {
        DBNode* n = Node("r", s.id);
        EXPECT_STREQ(n->GetAttributeValue("extra"), "") << s.id;
        testsupport::StdoutCapture dump;
        n->Print(stdout, 0);
        std::fflush(stdout);
        EXPECT_EQ(dump.Finish(), printed(expected(s.id, s.last))) << s.id;
        EXPECT_EQ(walkedTexts(n), expected(s.id, s.last)) << s.id;
    }

    // Saved and loaded again, every sibling keeps its names and values.
    ASSERT_EQ(db->SaveFile((dir + "/saved.xml").c_str(), 2, false, false), 0);
    db->Reset();
    ASSERT_EQ(Load("again.xml", testsupport::ReadFile(dir + "/saved.xml")), 0);
    EXPECT_EQ(walkedTexts(Node("r", "1")), r1After);
    EXPECT_EQ(walkedTexts(Node("r", "2")), expected("2", "z"));
    EXPECT_EQ(walkedTexts(Node("r", "3")), expected("3", "y"));
}

INSTANTIATE_TEST_SUITE_P(Counts, SharedNames, ::testing::Values(3, 20, 40),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "attributes" + std::to_string(info.param);
                         });

// Size and shape: the tree builder and every walk must stay linear and
// must not recurse along siblings or depth.
#include <cstring>
#include <fstream>
#include <string>

#include "HostileRow.h"
#include "targetdb/TargetDBSettings.h"

namespace hostile {
namespace {

// Streams a big document to disk without holding it in memory.
class Out {
public:
    // Binary mode keeps the bytes on disk equal to the bytes given, and trunc drops whatever an
    // earlier file of that name held.
    explicit Out(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    // Writes by size, so a zero byte would not end the text early. Returning the object lets calls
    // be chained, also with Repeat.
    Out& operator<<(const std::string& s) {
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
        return *this;
    }
    // Gathers copies in a chunk and writes it out once it passes 1 MiB, so memory stays near 1 MiB
    // plus one copy of `s`, however large `times` is. With a 20-byte piece the chunk is written
    // after 52429 copies (1048580 bytes) and started again.
    Out& Repeat(const std::string& s, size_t times) {
        std::string chunk;
        for (size_t i = 0; i < times; ++i) {
            chunk += s;
            if (chunk.size() > (1u << 20)) {
                *this << chunk;
                chunk.clear();
            }
        }
        // Writes what is left below the limit. 100000 copies of "<d>" are only 300000 bytes, so
        // they leave entirely through this line; zero copies write nothing.
        return *this << chunk;
    }

private:
    std::ofstream out_;
};

// The list ends at the database's own null attribute, so the loop compares with that rather than
// with a null pointer.
size_t CountAttributes(TargetDB* db, DBNode* n) {
    size_t count = 0;
    for (DBAttribute* a = n->GetFirstAttribute(); a != db->GetNullAttribute(); a = a->GetNext())
        ++count;
    return count;
}

// Length of the chain of first children below `n`, `n` included.
size_t FirstChildDepth(TargetDB* db, DBNode* n) {
    size_t depth = 0;
    // A loop instead of recursion, so that the check itself needs no deep stack on a tree of
    // 100000 levels. A null `n` gives 0.
    for (; !IsNull(db, n); n = n->GetFirstChild())
        ++depth;
    return depth;
}

} // namespace

std::vector<Row> SizeRows() {
    std::vector<Row> rows;

    rows.push_back({"Siblings1000000",
                    [](const std::string& dir) {
                        Out out(Path(dir, "main.xml"));
                        out << "<db>";
                        std::string chunk;
                        for (int i = 0; i < 1000000; ++i)
                            chunk += "<e id=\"" + std::to_string(i) + "\"/>\n";
                        out << chunk << "</db>\n";
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        DBNode* last = db->GetNullNode();
                        size_t count = 0;
                        for (DBNode* n = DocElement(db)->GetFirstChild(); !IsNull(db, n);
                             n = n->GetNextSibling(), ++count)
                            last = n;
                        c.That(count == 1000000, "sibling count " + std::to_string(count));
                        c.That(std::string(last->GetAttributeValue("id")) == "999999",
                               "last sibling's id is not 999999");
                        c.That(db->FindNode(db->GetRoot(), "e", "999999") == last,
                               "FindNode does not reach the last sibling");
                    },
                    {60, 1024},
                    true});

    Row nesting{"Nesting100000",
                [](const std::string& dir) {
                    Out out(Path(dir, "main.xml"));
                    out.Repeat("<d>", 100000).Repeat("</d>", 100000) << "\n";
                    return Path(dir, "main.xml");
                },
                Expect::Zero,
                {},
                [](TargetDB* db, const std::string&, Checks& c) {
                    size_t depth = FirstChildDepth(db, DocElement(db));
                    c.That(depth == 100000, "depth " + std::to_string(depth));
                    DBNode* deepest = DocElement(db);
                    while (!IsNull(db, deepest->GetFirstChild()))
                        deepest = deepest->GetFirstChild();
                    c.That(db->FindNode(db->GetRoot(), "d", "x") == db->GetNullNode(),
                           "FindNode over the deep tree found a node with id x");
                    c.That(DocElement(db)->FindDescendant("d", "") != db->GetNullNode(),
                           "FindDescendant over the deep tree found nothing");
                    c.That(!IsNull(db, deepest->GetParent()), "deepest node has no parent");
                },
                {120, 768},
                true};
    // Ten times the default limit on nesting, raised for it.
    nesting.run = [](TargetDB* db, const std::string& dir, Checks&) {
        static_cast<TargetDBSettings*>(db)->SetMaxDepth(100000);
        return db->ParseFile(Path(dir, "main.xml").c_str(), true);
    };
    rows.push_back(nesting);

    rows.push_back({"AttributeValue10MB",
                    [](const std::string& dir) {
                        Out out(Path(dir, "main.xml"));
                        out << "<db a=\"";
                        out.Repeat("0123456789abcde&amp;", 512 * 1024) << "\"/>\n";
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        std::string v = DocElement(db)->GetAttributeValue("a");
                        c.That(v.size() == 16u * 512 * 1024,
                               "value length " + std::to_string(v.size()));
                        c.That(v.compare(0, 32, "0123456789abcde&0123456789abcde&") == 0,
                               "value does not start as written");
                    },
                    {30, 512}});

    rows.push_back({"Attributes100000",
                    [](const std::string& dir) {
                        Out out(Path(dir, "main.xml"));
                        std::string text = "<db";
                        for (int i = 0; i < 100000; ++i)
                            text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
                        out << text << "/>\n";
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        DBNode* top = DocElement(db);
                        size_t count = CountAttributes(db, top);
                        c.That(count == 100000, "attribute count " + std::to_string(count));
                        c.That(std::string(top->GetAttributeValue("a99999")) == "99999",
                               "last attribute's value");
                    },
                    {30, 512}});

    rows.push_back(
        {"Names64KB",
         [](const std::string& dir) {
             std::string tag = "n" + std::string(65535, 'x');
             std::string attr = "a" + std::string(65535, 'y');
             std::string id(65536, 'i');
             WriteFile(Path(dir, "main.xml"),
                       "<" + tag + " " + attr + "=\"" + std::string(65536, 'v') + "\"><c id=\"" +
                           id + "\"/><c id=\"" + id + "\" k=\"2\"/></" + tag + ">\n");
             return Path(dir, "main.xml");
         },
         Expect::Zero,
         {},
         [](TargetDB* db, const std::string&, Checks& c) {
             DBNode* top = DocElement(db);
             c.That(std::strlen(top->GetTag()) == 65536, "tag length");
             DBAttribute* a = top->GetFirstAttribute();
             c.That(std::strlen(a->GetName()) == 65536, "attribute name length");
             c.That(std::strlen(a->GetValue()) == 65536, "attribute value length");
             // The two <c> share tag and id, so they merge into one node.
             ExpectChildTags(db, top, "c", c);
             DBNode* child = top->GetFirstChild();
             c.That(std::string(child->GetAttributeValue("k")) == "2", "merged child lacks k=2");
             c.That(std::strlen(child->GetPath()) > 2 * 65536, "path length");
         },
         {20, 256}});
    return rows;
}

} // namespace hostile

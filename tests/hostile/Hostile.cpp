// The hostile corpus: documents built at test time to attack the loader's
// time, memory and stack (huge sibling lists, deep nesting, huge values and
// names, entity and include bombs, include cycles), and broken inputs (files
// that are missing, unreadable, empty, not XML, wrongly encoded, cut short).
// Each row runs in a forked child under a bound on time and memory and states
// the status the parse must return and what the tree and the report must show.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Capture.h"
#include "Child.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBLimits.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

// Failed expectations collected inside the child and sent back.
struct Checks {
    // That records a failure and carries on, so statements after a failed check still run. The
    // texts reach the parent as "fail=" lines, where they become test failures.
    std::vector<std::string> failures;
    void That(bool ok, const std::string& what) {
        if (!ok)
            failures.push_back(what);
    }
};

// The rows expect Positive for errors in the top file itself, MinusOne when an include was refused
// or failed, and MinusTwo when the top file does not exist. NonZero serves where any failure will
// do.
enum class Expect { Zero, Positive, MinusOne, MinusTwo, NonZero };

const char* ExpectName(Expect e) {
    switch (e) {
    case Expect::Zero:
        return "0";
    case Expect::Positive:
        return "a positive error count";
    case Expect::MinusOne:
        return "-1";
    case Expect::MinusTwo:
        return "-2";
    case Expect::NonZero:
        return "non-zero";
    }
    // Reached only for a value outside the enumerators. With no default label in the switch, a
    // compiler can warn when a new enumerator is not handled here.
    return "?";
}

// Must be kept in step with ExpectName, which words the same cases for the failure message.
bool Matches(Expect e, int status) {
    switch (e) {
    case Expect::Zero:
        return status == 0;
    case Expect::Positive:
        return status > 0;
    case Expect::MinusOne:
        return status == -1;
    case Expect::MinusTwo:
        return status == -2;
    case Expect::NonZero:
        return status != 0;
    }
    return false;
}

using Build = std::function<std::string(const std::string& dir)>;
using TreeCheck = std::function<void(TargetDB* db, const std::string& dir, Checks& c)>;
using Run = std::function<int(TargetDB* db, const std::string& dir, Checks& c)>;

// The parent calls `build` before the fork; the child calls `run` and `check`; the parent then
// looks at `output` and `outputCheck`. So `check` sees the live tree, while `outputCheck` sees
// only text that came back from the child.
struct Row {
    // Lets a row be written as one brace list. `asNobody`, `run` and `outputCheck` are not
    // parameters, so a row that needs them is built as a named object and completed before
    // push_back copies it.
    Row(std::string name, Build build, Expect expect, std::vector<std::string> output,
        TreeCheck check, testsupport::Bounds bounds, bool slow = false)
        : name(std::move(name)), build(std::move(build)), expect(expect), output(std::move(output)),
          check(std::move(check)), bounds(bounds), slow(slow) {}

    std::string name;
    Build build;                     // writes the files; returns the file to parse
    Expect expect;                   // status of the parse
    std::vector<std::string> output; // texts the captured output must hold ("{dir}" expanded)
    TreeCheck check;                 // checks of the tree after the parse
    testsupport::Bounds bounds;      // before scaling for the build
    bool slow = false;               // left out of the valgrind run (label "slow")
    bool asNobody = false;           // the child runs without root rights
    Run run;                         // replaces the single ParseFile when set
    std::function<void(const std::string& output, Checks& c)> outputCheck; // further checks
};

// ---- helpers for building files -----------------------------------------

std::string Path(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

// Streams a big document to disk without holding it in memory.
class Out {
public:
    // Binary mode keeps the bytes as given, and truncation drops whatever an earlier file of that
    // name held.
    explicit Out(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    Out& operator<<(const std::string& s) {
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
        return *this;
    }
    // Gathers copies until the chunk exceeds 1 MiB and then writes it, so memory stays near 1 MiB
    // plus one copy of `s` however large `times` is.
    Out& Repeat(const std::string& s, size_t times) {
        std::string chunk;
        for (size_t i = 0; i < times; ++i) {
            chunk += s;
            if (chunk.size() > (1u << 20)) {
                *this << chunk;
                chunk.clear();
            }
        }
        // Writes what is left over; for `times` 0 that is an empty string. Returning the stream
        // lets calls be chained, as the nesting row does for its opening and closing tags.
        return *this << chunk;
    }

private:
    std::ofstream out_;
};

// UTF-16 bytes of a UTF-16 text, with a byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    // Splits each 16-bit unit into two bytes: U+20AC becomes 20 AC in big endian and AC 20 in
    // little endian.
    auto put = [&](char16_t c) {
        unsigned v = c;
        if (bigEndian) {
            bytes += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v & 0xff);
        } else {
            bytes += static_cast<char>(v & 0xff);
            bytes += static_cast<char>(v >> 8);
        }
    };
    // U+FEFF is written in the chosen byte order as well, which is how a reader can tell the two
    // orders apart.
    put(0xfeff);
    for (char16_t c : text)
        put(c);
    return bytes;
}

// ---- helpers for looking at the tree ------------------------------------

bool IsNull(TargetDB* db, DBNode* n) {
    // A missing node is a sentinel object that belongs to the database, not nullptr, so every walk
    // here has to compare with that object to know where to end.
    return n == db->GetNullNode();
}

// The first element under the root. After two different documents were parsed into one tree this
// is still the element of the first, so a row that wants the second has to search from the root.
// For an empty tree it is the null node.
DBNode* DocElement(TargetDB* db) {
    return db->GetRoot()->GetFirstChild();
}

// Lists the children in sibling order. An include node stays in the tree beside what it brought
// in, so a successful include shows up as two tags, such as "include,c".
std::vector<std::string> ChildTags(TargetDB* db, DBNode* parent) {
    std::vector<std::string> tags;
    for (DBNode* n = parent->GetFirstChild(); !IsNull(db, n); n = n->GetNextSibling())
        tags.push_back(n->GetTag());
    return tags;
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& t : v)
        s += (s.empty() ? "" : ",") + t;
    return s;
}

// Comparing the joined text checks order, number and repetition of the children at once:
// "include,c" and "c,include" differ. `tags` must be written with commas and no spaces.
void ExpectChildTags(TargetDB* db, DBNode* parent, const std::string& tags, Checks& c) {
    std::string got = Join(ChildTags(db, parent));
    c.That(got == tags, "children of <" + std::string(parent->GetTag()) + "> are [" + got +
                            "], expected [" + tags + "]");
}

// Attributes have a null object of their own, separate from the null node, which ends the list.
size_t CountAttributes(TargetDB* db, DBNode* n) {
    size_t count = 0;
    for (DBAttribute* a = n->GetFirstAttribute(); a != db->GetNullAttribute(); a = a->GetNext())
        ++count;
    return count;
}

// Length of the chain of first children below `n`, `n` included.
size_t FirstChildDepth(TargetDB* db, DBNode* n) {
    // A loop rather than recursion, because it is used on a tree 100000 levels deep, where one
    // stack frame per level could exhaust the stack. The null node gives 0.
    size_t depth = 0;
    for (; !IsNull(db, n); n = n->GetFirstChild())
        ++depth;
    return depth;
}

// A chain of files name0.xml -> name1.xml -> ... of `count` files, each
// holding one element that includes the next file.
std::string Chain(const std::string& dir, const std::string& name, int count) {
    // `count` files make count - 1 nested includes, because the top file is not itself included: 4
    // files give three includes, one inside the other. The depth rows rely on this difference.
    for (int i = 0; i < count; ++i) {
        std::string body = "<" + name + std::to_string(i) + ">";
        // The last file gets no include, so the chain ends in an empty element instead of a
        // missing file.
        if (i + 1 < count)
            body += "<include href=\"" + name + std::to_string(i + 1) + ".xml\"/>";
        body += "</" + name + std::to_string(i) + ">\n";
        WriteFile(Path(dir, name + std::to_string(i) + ".xml"), body);
    }
    return Path(dir, name + "0.xml");
}

// Number of element nodes reached from `top` by following grafted chain
// elements ("<name>K" elements, each the second child of the one above).
size_t ChainLength(TargetDB* db, DBNode* top) {
    // Counts `top` as 1. For a chain of four files that loaded in full it visits d0, d1, d2 and d3
    // and returns 4; where an include was refused, only the include node is left below and the
    // walk ends there.
    size_t length = 0;
    for (DBNode* n = top; !IsNull(db, n);) {
        ++length;
        // Starts as the null node, so an element without a grafted child ends the outer loop. If
        // there were several children other than includes, the last one would be followed.
        DBNode* next = db->GetNullNode();
        for (DBNode* k = n->GetFirstChild(); !IsNull(db, k); k = k->GetNextSibling())
            if (std::strcmp(k->GetTag(), "include") != 0)
                next = k;
        n = next;
    }
    return length;
}

// The files of an include fan-out bomb: f0 includes f1 ten times, f1 includes
// f2 ten times, ... f9 includes f10 ten times; f10 is a leaf. Loading f0 in
// full would take 10^10 nested parses.
std::string FanOutBomb(const std::string& dir) {
    // Only eleven small files are written; the growth comes from the repeated references. The ids
    // 0 to 9 keep the ten grafts of one file apart, since elements with equal tag and id merge
    // into one node.
    for (int i = 0; i <= 10; ++i) {
        std::string body = "<f" + std::to_string(i) + ">";
        if (i < 10)
            for (int k = 0; k < 10; ++k)
                body += "<include href=\"f" + std::to_string(i + 1) + ".xml\" id=\"" +
                        std::to_string(k) + "\"/>";
        body += "</f" + std::to_string(i) + ">\n";
        WriteFile(Path(dir, "f" + std::to_string(i) + ".xml"), body);
    }
    return Path(dir, "f0.xml");
}

// Expanding lol9 in full would give 10^9 copies of a three-letter text, about 3 GB, far above the
// memory bound of the rows that use it. `inAttribute` only moves the reference from element
// content to an attribute value.
std::string BillionLaughs(bool inAttribute) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n  <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        // Each entity refers to the one declared just before it; level 1 has to name "lol" itself,
        // as there is no lol0.
        std::string prev = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        doc += "  <!ENTITY lol" + std::to_string(level) + " \"";
        for (int k = 0; k < 10; ++k)
            doc += "&" + prev + ";";
        doc += "\">\n";
    }
    doc += "]>\n";
    doc += inAttribute ? "<lolz a=\"&lol9;\"/>\n" : "<lolz>&lol9;</lolz>\n";
    return doc;
}

std::string Lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7F may be.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

// Whether `number` occurs in `line` as a number of its own, not as part of
// a longer number or of a name such as d3.xml.
bool HasNumber(const std::string& line, const std::string& number) {
    // Tries every occurrence, not just the first. Looking for "3" in "d3.xml: include depth 3",
    // the first hit is refused because a letter precedes it and the last one is accepted. In the
    // same way "10" is not found in "100".
    for (size_t at = 0; (at = line.find(number, at)) != std::string::npos; ++at) {
        bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1]));
        // The start or end of the line counts as a boundary, as does any character that is neither
        // letter nor digit.
        size_t end = at + number.size();
        bool after = end == line.size() || !std::isalnum(static_cast<unsigned char>(line[end]));
        if (before && after)
            return true;
    }
    return false;
}

// Checks that a limit stop was reported: a line that holds the limit's
// number and the words of the limit (in any case) names one of the files
// involved, whose names start with `filePrefix`.
std::function<void(const std::string&, Checks&)> LimitLine(std::string words, std::string number,
                                                           std::string filePrefix) {
    // The closure copies its arguments because it is kept in a row. `words` must be lower case:
    // the line is lowered before the search but `words` is not.
    return [=](const std::string& output, Checks& c) {
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            std::string lower = Lower(line);
            if (lower.find(words) == std::string::npos || !HasNumber(line, number))
                continue;
            // Uses the line as printed, not the lowered copy. The slash ties the prefix to the
            // start of a file name, so "d" is not satisfied by just any d in the message.
            c.That(line.find("/" + filePrefix) != std::string::npos,
                   "the limit line does not name a file " + filePrefix + "*: " + line);
            // The first line that holds both words and number decides; later ones are not
            // examined.
            return;
        }
        // Reaching the end means that the parse may have stopped, but without saying which limit
        // it had hit.
        c.That(false, "no line names the limit \"" + words + "\" with " + number);
    };
}

// ---- the rows --------------------------------------------------------------

std::vector<Row> Rows() {
    // Only describes the rows. No file is written and nothing is parsed until a test calls a row's
    // functions, so the lambdas must not refer to locals of this function.
    std::vector<Row> rows;

    // Size and shape: the tree builder and every walk must stay linear and
    // must not recurse along siblings or depth.
    rows.push_back({"Siblings1000000",
                    [](const std::string& dir) {
                        Out out(Path(dir, "main.xml"));
                        out << "<db>";
                        std::string chunk;
                        // The line breaks between the elements are text of the document; the exact
                        // count checked below also shows that they add no siblings.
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
                        // `last` trails one step behind the walk, so after the loop it is the
                        // final real sibling rather than the null node.
                        for (DBNode* n = DocElement(db)->GetFirstChild(); !IsNull(db, n);
                             n = n->GetNextSibling(), ++count)
                            last = n;
                        c.That(count == 1000000, "sibling count " + std::to_string(count));
                        c.That(std::string(last->GetAttributeValue("id")) == "999999",
                               "last sibling's id is not 999999");
                        // Compares node addresses, so a different node that merely looks the same
                        // would fail.
                        c.That(db->FindNode(db->GetRoot(), "e", "999999") == last,
                               "FindNode does not reach the last sibling");
                    },
                    {60, 1024},
                    true});

    rows.push_back({"Nesting100000",
                    [](const std::string& dir) {
                        Out out(Path(dir, "main.xml"));
                        // Writes 300000 bytes of opening tags, then 400000 bytes of closing tags.
                        // The order of the calls is the nesting itself.
                        out.Repeat("<d>", 100000).Repeat("</d>", 100000) << "\n";
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        size_t depth = FirstChildDepth(db, DocElement(db));
                        c.That(depth == 100000, "depth " + std::to_string(depth));
                        DBNode* deepest = DocElement(db);
                        // Stops at the last node that has a real child chain above it; asking for
                        // the child first keeps `deepest` from becoming the null node.
                        while (!IsNull(db, deepest->GetFirstChild()))
                            deepest = deepest->GetFirstChild();
                        // No element has an id, so a search for "x" cannot end early with a match
                        // and has to cover all 100000 levels.
                        c.That(db->FindNode(db->GetRoot(), "d", "x") == db->GetNullNode(),
                               "FindNode over the deep tree found a node with id x");
                        // An empty id is how elements without an id are looked up, so this search
                        // does have something to find.
                        c.That(DocElement(db)->FindDescendant("d", "") != db->GetNullNode(),
                               "FindDescendant over the deep tree found nothing");
                        c.That(!IsNull(db, deepest->GetParent()), "deepest node has no parent");
                    },
                    {120, 768},
                    true});

    rows.push_back({"AttributeValue10MB",
                    [](const std::string& dir) {
                        Out out(Path(dir, "main.xml"));
                        out << "<db a=\"";
                        // Each repeated piece is 20 bytes in the file but 16 in the value, as
                        // "&amp;" turns into one character. The 524288 pieces make 10 MiB on disk
                        // and a value of 8388608 characters.
                        out.Repeat("0123456789abcde&amp;", 512 * 1024) << "\"/>\n";
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        std::string v = DocElement(db)->GetAttributeValue("a");
                        c.That(v.size() == 16u * 512 * 1024,
                               "value length " + std::to_string(v.size()));
                        // Two whole pieces are compared, so the joint between them and both
                        // decoded ampersands are covered.
                        c.That(v.compare(0, 32, "0123456789abcde&0123456789abcde&") == 0,
                               "value does not start as written");
                    },
                    {30, 512}});

    rows.push_back({"Attributes100000",
                    [](const std::string& dir) {
                        Out out(Path(dir, "main.xml"));
                        std::string text = "<db";
                        // The names a0 to a99999 are all different, as XML does not allow an
                        // attribute name twice in one element.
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
                        // The last attribute written is the one to ask for, because losing the
                        // tail of the list would show here.
                        c.That(std::string(top->GetAttributeValue("a99999")) == "99999",
                               "last attribute's value");
                    },
                    {30, 512}});

    rows.push_back(
        {"Names64KB",
         [](const std::string& dir) {
             // One letter plus 65535 more gives names of exactly 65536 characters, one more than a
             // 16-bit length can hold.
             std::string tag = "n" + std::string(65535, 'x');
             std::string attr = "a" + std::string(65535, 'y');
             std::string id(65536, 'i');
             // The second c repeats the id of the first and adds k, so that the check can tell
             // whether its attributes reached the merged node.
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
             // The path has to contain both the tag of the top element and the id of the child,
             // 131072 characters together; anything shorter means that one of them was cut or left
             // out.
             c.That(std::strlen(child->GetPath()) > 2 * 65536, "path length");
         },
         {20, 256}});

    // Entity expansion: the parser's expansion limit must stop these quickly.
    rows.push_back({"BillionLaughsInContent",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"), BillionLaughs(false));
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"in file {dir}/main.xml"},
                    nullptr,
                    {10, 256}});
    rows.push_back({"BillionLaughsInAttribute",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"), BillionLaughs(true));
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"in file {dir}/main.xml"},
                    nullptr,
                    {10, 256}});

    // Include cycles end with -1 and a report; the tree keeps everything else.
    rows.push_back(
        {"IncludeCycleSelf",
         [](const std::string& dir) {
             // The file is still being loaded when it asks for itself, so the first include is
             // refused already and nothing is grafted. The report gives the href as written, then
             // the path of the including file.
             WriteFile(Path(dir, "main.xml"), "<db><include href=\"main.xml\"/><after/></db>\n");
             return Path(dir, "main.xml");
         },
         Expect::MinusOne,
         {"Error: Recursive include of file: main.xml from {dir}/main.xml\n"},
         [](TargetDB* db, const std::string&, Checks& c) {
             // "after" shows that the parse went on behind the refused include.
             ExpectChildTags(db, DocElement(db), "include,after", c);
             c.That(std::string(DocElement(db)->GetFirstChild()->GetAttributeValue("href")) ==
                        "main.xml",
                    "include node lost its href");
         },
         {10, 256}});
    rows.push_back(
        {"IncludeCycleTwoFiles",
         [](const std::string& dir) {
             WriteFile(Path(dir, "main.xml"), "<db><include href=\"b.xml\"/><after/></db>\n");
             WriteFile(Path(dir, "b.xml"), "<b><include href=\"main.xml\"/><inb/></b>\n");
             return Path(dir, "main.xml");
         },
         Expect::MinusOne,
         {"Error: Recursive include of file: main.xml from {dir}/b.xml\n"},
         [](TargetDB* db, const std::string&, Checks& c) {
             // b.xml is not open when main.xml asks for it, so it is grafted once. Its own include
             // of main.xml closes the cycle and is refused, which leaves an include node without a
             // graft inside b.
             ExpectChildTags(db, DocElement(db), "include,b,after", c);
             DBNode* b = DocElement(db)->FindChild("b", "");
             ExpectChildTags(db, b, "include,inb", c);
         },
         {10, 256}});
    rows.push_back({"IncludeCycleThroughInstance",
                    [](const std::string& dir) {
                        // The cycle runs through a subdirectory: "../main.xml" is relative to
                        // sub/b.xml and must be recognized as the file opened under a different
                        // spelling.
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><instance href=\"sub/b.xml\" id=\"b1\"/><after/></db>\n");
                        WriteFile(Path(dir, "sub/b.xml"),
                                  "<b><instance href=\"../main.xml\"/></b>\n");
                        return Path(dir, "main.xml");
                    },
                    Expect::MinusOne,
                    {"Error: Recursive include of file: ../main.xml from {dir}/sub/b.xml\n"},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        ExpectChildTags(db, DocElement(db), "instance,b,after", c);
                        c.That(!IsNull(db, DocElement(db)->FindChild("b", "b1")),
                               "grafted b did not get the instance's id b1");
                    },
                    {10, 256}});
    rows.push_back({"SameFileTwiceSideBySideIsNoCycle",
                    [](const std::string& dir) {
                        // The first c.xml is finished before the second include starts, so it is
                        // no ancestor of itself. A check that merely remembered every file seen
                        // would wrongly refuse this. The two ids keep the grafts from merging.
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><include href=\"c.xml\" id=\"1\"/>"
                                  "<include href=\"c.xml\" id=\"2\"/></db>\n");
                        WriteFile(Path(dir, "c.xml"), "<c><leaf/></c>\n");
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        ExpectChildTags(db, DocElement(db), "include,c,include,c", c);
                    },
                    {10, 256}});

    // Include limits: depth and the total number of included files.
    rows.push_back({"IncludeChainWithinDepthLimit",
                    [](const std::string& dir) { return Chain(dir, "d", 40); },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        // 40 files are 39 nested includes, below the depth of 64 that the next row
                        // expects in the report.
                        size_t length = ChainLength(db, DocElement(db));
                        c.That(length == 40, "chain length " + std::to_string(length));
                    },
                    {20, 256}});
    // 200 files would need 199 nested includes, well past the limit.
    Row deep{"IncludeChainBeyondDepthLimit",
             [](const std::string& dir) { return Chain(dir, "d", 200); },
             Expect::MinusOne,
             {},
             [](TargetDB* db, const std::string&, Checks& c) {
                 // Everything up to the limit stays in the tree.
                 size_t length = ChainLength(db, DocElement(db));
                 // The range leaves a few levels of room at the lower end; the rows with a lowered
                 // limit check the exact position of the stop.
                 c.That(length >= 60 && length < 200, "chain length " + std::to_string(length));
             },
             {30, 512}};
    // Has to be set before the push_back, which stores a copy of the row.
    deep.outputCheck = LimitLine("include depth", "64", "d");
    rows.push_back(deep);
    // The includes nest only ten deep, so the depth limit does not apply and the total number of
    // files is what must stop the parse.
    Row bomb{"IncludeFanOutBomb",
             FanOutBomb,
             Expect::MinusOne,
             {},
             [](TargetDB* db, const std::string&, Checks& c) {
                 // The limit stops the bomb inside the first f1; each of the
                 // other nine include elements stays as an include node.
                 std::string tags = Join(ChildTags(db, DocElement(db)));
                 // Ten include nodes and one f1. A second f1 would mean that loading continued
                 // after the limit had been reached.
                 c.That(tags == "include,f1,include,include,include,include,include,"
                                "include,include,include,include",
                        "children of <f0> are [" + tags + "]");
             },
             {60, 1024},
             true};
    bomb.outputCheck = LimitLine("included files", "100000", "f");
    rows.push_back(bomb);

    // Lowered limits: a database exactly at a limit loads as without limits,
    // one include more is refused, and the count starts again with each
    // outer parse.
    auto limited = [](std::uint32_t depth, std::uint32_t files, Run run) {
        // Sets the limits on the object first and then hands over to `run`, so they hold for every
        // parse made there. A 0 does not forbid includes: the rows with (3, 0) still include three
        // files and those with (0, 10) still include ten.
        return [=](TargetDB* db, const std::string& dir, Checks& c) {
            // A static_cast does no check at run time; it relies on the library's object being a
            // TargetDBLimits.
            static_cast<TargetDBLimits*>(db)->SetIncludeLimits(depth, files);
            return run(db, dir, c);
        };
    };
    // The name is fixed, so a row that uses this must build its top file as d0.xml. Chain with the
    // name "d" and `leaves` both do.
    auto parseTop = [](TargetDB* db, const std::string& dir, Checks&) {
        return db->ParseFile(Path(dir, "d0.xml").c_str(), true);
    };
    // Four files are three nested includes, which is exactly the limit of 3 and therefore still
    // allowed.
    Row depthAt{"IncludeDepthAtLoweredLimit",
                [](const std::string& dir) { return Chain(dir, "d", 4); },
                Expect::Zero,
                {},
                [](TargetDB* db, const std::string&, Checks& c) {
                    size_t length = ChainLength(db, DocElement(db));
                    c.That(length == 4, "chain length " + std::to_string(length));
                },
                {10, 256}};
    depthAt.run = limited(3, 0, parseTop);
    rows.push_back(depthAt);
    // One file more: the fourth nested include, of d4.xml, is refused, so d0 to d3 remain and the
    // length is 4 again.
    Row depthPast{"IncludeDepthPastLoweredLimit",
                  [](const std::string& dir) { return Chain(dir, "d", 5); },
                  Expect::MinusOne,
                  {},
                  [](TargetDB* db, const std::string&, Checks& c) {
                      size_t length = ChainLength(db, DocElement(db));
                      c.That(length == 4, "chain length " + std::to_string(length));
                  },
                  {10, 256}};
    depthPast.run = limited(3, 0, parseTop);
    // The number 3 has to stand alone in the line; the name d3.xml, which may well appear there,
    // does not count.
    depthPast.outputCheck = LimitLine("include depth", "3", "d");
    rows.push_back(depthPast);
    // All includes name the same leaf.xml, so the file limit is shown to count includes and not
    // distinct files. The ids differ to keep the leaves from merging.
    auto leaves = [](int count) {
        return [count](const std::string& dir) {
            std::string body = "<db>";
            for (int i = 0; i < count; ++i)
                body += "<include href=\"leaf.xml\" id=\"" + std::to_string(i) + "\"/>";
            WriteFile(Path(dir, "d0.xml"), body + "</db>\n");
            WriteFile(Path(dir, "leaf.xml"), "<leaf/>\n");
            return Path(dir, "d0.xml");
        };
    };
    auto countLeaves = [](size_t want) {
        return [want](TargetDB* db, const std::string&, Checks& c) {
            // Refused includes leave an include node but no leaf, so counting the leaf tags gives
            // the number of files that were really loaded.
            std::vector<std::string> tags = ChildTags(db, DocElement(db));
            size_t got = static_cast<size_t>(std::count(tags.begin(), tags.end(), "leaf"));
            c.That(got == want, std::to_string(got) + " leaves grafted, expected " +
                                    std::to_string(want) + ": " + Join(tags));
        };
    };
    Row filesAt{"IncludedFilesAtLoweredLimitTwice",
                leaves(10),
                Expect::Zero,
                {},
                countLeaves(10),
                {10, 256}};
    // If the count went on from the first parse, the second would start at 10 and have its first
    // include refused.
    filesAt.run = limited(0, 10, [](TargetDB* db, const std::string& dir, Checks& c) {
        // The second parse, into the same tree, counts its files from zero.
        int first = db->ParseFile(Path(dir, "d0.xml").c_str(), true);
        // The row's status is that of the second parse alone, so the first has to be checked here.
        c.That(first == 0, "first parse gave " + std::to_string(first));
        return db->ParseFile(Path(dir, "d0.xml").c_str(), true);
    });
    rows.push_back(filesAt);
    Row filesPast{"IncludedFilesPastLoweredLimit",
                  leaves(11),
                  Expect::MinusOne,
                  {},
                  countLeaves(10),
                  {10, 256}};
    // Eleven includes against a limit of 10: ten leaves are grafted and the last include is
    // refused.
    filesPast.run = limited(0, 10, parseTop);
    // The prefix d0 asks for the including file in the report; leaf.xml alone would not satisfy
    // it.
    filesPast.outputCheck = LimitLine("included files", "10", "d0");
    rows.push_back(filesPast);
    Row smallBomb{
        "IncludeFanOutBombLoweredLimit", FanOutBomb, Expect::MinusOne, {}, nullptr, {10, 256}};
    // Needs its own run because the top file is f0.xml. With 1000 files instead of 100000 the bomb
    // fits the short bounds, so this row is not marked slow and the limit is exercised in the fast
    // set too.
    smallBomb.run = limited(0, 1000, [](TargetDB* db, const std::string& dir, Checks&) {
        return db->ParseFile(Path(dir, "f0.xml").c_str(), true);
    });
    smallBomb.outputCheck = LimitLine("included files", "1000", "f");
    rows.push_back(smallBomb);

    // An include that cannot be loaded: -1, the include node and the rest of
    // the including file stay.
    auto failedInclude = [](const std::string& name, std::function<void(const std::string&)> make,
                            std::vector<std::string> output, bool asNobody = false) {
        // `make` decides what "target" is, from nothing at all to a device, while main.xml and the
        // expected tree stay the same. `make` is copied into the closure since the row outlives
        // this call.
        Row row{name,
                [make](const std::string& dir) {
                    WriteFile(Path(dir, "main.xml"),
                              "<db><include href=\"target\"/><after id=\"a\"/></db>\n");
                    make(dir);
                    return Path(dir, "main.xml");
                },
                Expect::MinusOne,
                output,
                [](TargetDB* db, const std::string&, Checks& c) {
                    // "after" follows the failing include in main.xml, so finding it proves that
                    // the outer document was read to its end.
                    ExpectChildTags(db, DocElement(db), "include,after", c);
                    c.That(std::string(DocElement(db)->GetFirstChild()->GetAttributeValue(
                               "href")) == "target",
                           "include node lost its href");
                },
                {10, 256}};
        row.asNobody = asNobody;
        return row;
    };
    // The expected texts tell two kinds of failure apart: here the report names the target's own
    // path, while a missing file or a FIFO is reported as not loadable from the including file.
    rows.push_back(failedInclude(
        "IncludeOfDirectory", [](const std::string& dir) { fs::create_directory(dir + "/target"); },
        {"in file {dir}/target"}));
    rows.push_back(
        failedInclude("IncludeOfMissingFile", [](const std::string&) {},
                      {"Error: Unable to load included file: target from {dir}/main.xml\n"}));
    rows.push_back(failedInclude(
        "IncludeOfUnreadableFile",
        [](const std::string& dir) {
            // Mode 0 does not keep root from reading a file, so this row passes true to run the
            // child without root rights.
            WriteFile(Path(dir, "target"), "<t/>\n");
            chmod(Path(dir, "target").c_str(), 0);
        },
        {"in file {dir}/target"}, true));
    rows.push_back(failedInclude("IncludeOfNonXmlFile",
                                 [](const std::string& dir) {
                                     // The length is given because the text contains zero bytes,
                                     // at which a plain C string would end. The literal is split
                                     // after \x7f since the E that follows is a hexadecimal digit
                                     // and would be taken into the escape.
                                     WriteFile(Path(dir, "target"),
                                               std::string("\x7f"
                                                           "ELF\x02\x01\x01\0\0\0\xff\xfe",
                                                           12));
                                 },
                                 {"Fatal Error: in file {dir}/target"}));
    rows.push_back(failedInclude("IncludeOfEmptyFile",
                                 [](const std::string& dir) { WriteFile(Path(dir, "target"), ""); },
                                 {"in file {dir}/target"}));
    // Files that are not regular files: reading them never ends (a FIFO with
    // no writer blocks in open, /dev/zero gives bytes for ever).
    rows.push_back(failedInclude(
        "IncludeOfFifo", [](const std::string& dir) { mkfifo(Path(dir, "target").c_str(), 0644); },
        {"Error: Unable to load included file: target from {dir}/main.xml\n"}));
    // A symbolic link puts the device under the ordinary name. Only "target" has to appear, so the
    // row does not fix which of the reports is printed; reading on would run into the time or
    // memory bound.
    rows.push_back(failedInclude(
        "IncludeOfDevZero",
        [](const std::string& dir) { fs::create_symlink("/dev/zero", Path(dir, "target")); },
        {"target"}));
    rows.push_back({"IncludeOfFileCutMidElement",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><include href=\"cut.xml\"/><after/></db>\n");
                        // Both t and u are still open when the file ends, so the parser has to
                        // leave two elements before it goes on with main.xml.
                        WriteFile(Path(dir, "cut.xml"), "<t><u id=\"1\">");
                        return Path(dir, "main.xml");
                    },
                    Expect::MinusOne,
                    {"Fatal Error: in file {dir}/cut.xml"},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        // The cut file's elements are grafted; what follows the
                        // include lands beside them, not inside them.
                        ExpectChildTags(db, DocElement(db), "include,t,after", c);
                        // The u stays inside t, so the nesting read before the error is kept.
                        ExpectChildTags(db, DocElement(db)->FindChild("t", ""), "u", c);
                    },
                    {10, 256}});
    rows.push_back({"IncludeHref64KB",
                    [](const std::string& dir) {
                        // The name is far longer than a file name can be on common systems, so the
                        // open fails. The expected text quotes only its first eight letters.
                        WriteFile(Path(dir, "main.xml"), "<db><include href=\"" +
                                                             std::string(65536, 'h') +
                                                             "\"/><after/></db>\n");
                        return Path(dir, "main.xml");
                    },
                    Expect::MinusOne,
                    {"Error: Unable to load included file: hhhhhhhh"},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        ExpectChildTags(db, DocElement(db), "include,after", c);
                    },
                    {10, 256}});

    // The same failures for the top file.
    rows.push_back({"TopIsDirectory",
                    [](const std::string& dir) {
                        // The directory exists under the name that is parsed, so the path resolves
                        // and it is the reading that fails, with a positive count instead of -2.
                        fs::create_directory(Path(dir, "main.xml"));
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"in file {dir}/main.xml"},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        c.That(IsNull(db, DocElement(db)), "a directory gave a tree");
                    },
                    {10, 256}});
    // Builds nothing and only returns the path; no report is required, just the status -2 that
    // tells a missing file from a broken one.
    rows.push_back({"TopIsMissing",
                    [](const std::string& dir) { return Path(dir, "main.xml"); },
                    Expect::MinusTwo,
                    {},
                    nullptr,
                    {10, 256}});
    Row unreadable{"TopIsUnreadable",
                   [](const std::string& dir) {
                       WriteFile(Path(dir, "main.xml"), "<db/>\n");
                       // The parent makes the file unreadable before the fork; `asNobody`, set
                       // below, is what makes the mode count when the tests run as root.
                       chmod(Path(dir, "main.xml").c_str(), 0);
                       return Path(dir, "main.xml");
                   },
                   Expect::Positive,
                   {"in file {dir}/main.xml"},
                   [](TargetDB* db, const std::string&, Checks& c) {
                       c.That(IsNull(db, DocElement(db)), "an unreadable file gave a tree");
                   },
                   {10, 256}};
    unreadable.asNobody = true;
    rows.push_back(unreadable);
    rows.push_back({"TopIsNotXml",
                    [](const std::string& dir) {
                        std::string junk;
                        // 7919 is odd, so i * 7919 runs through all 256 byte values before it
                        // repeats, starting with 0, 239, 222. The junk is thus the same in every
                        // run, and the largest product, about 32 million, fits an int.
                        for (int i = 0; i < 4096; ++i)
                            junk += static_cast<char>((i * 7919) & 0xff);
                        WriteFile(Path(dir, "main.xml"), junk);
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"Fatal Error: in file {dir}/main.xml"},
                    nullptr,
                    {10, 256}});
    rows.push_back({"TopIsFifo",
                    [](const std::string& dir) {
                        // Nobody opens the FIFO for writing, so a parser that tried to read it
                        // would block until the child is killed, which fails the row whatever
                        // status is expected.
                        mkfifo(Path(dir, "main.xml").c_str(), 0644);
                        return Path(dir, "main.xml");
                    },
                    // A FIFO is not a database file: the name resolves to nothing.
                    Expect::NonZero,
                    {},
                    nullptr,
                    {10, 256}});
    // An XML document needs a top element, so an empty file is an error of the document and not an
    // empty tree with status 0.
    rows.push_back({"TopIsEmpty",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"), "");
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"in file {dir}/main.xml"},
                    nullptr,
                    {10, 256}});

    // Encodings: declared ones are transcoded to UTF-8; bytes that do not fit
    // the encoding in use are a reported error.
    auto encoded = [](const std::string& name, std::string bytes, Expect expect, std::string value,
                      std::vector<std::string> output) {
        // The row's file holds exactly `bytes`, and only the "name" attribute of the top element
        // is compared. An empty `value` turns that check off for rows whose parse is meant to
        // fail.
        return Row{name,
                   [bytes](const std::string& dir) {
                       WriteFile(Path(dir, "main.xml"), bytes);
                       return Path(dir, "main.xml");
                   },
                   expect,
                   output,
                   [value](TargetDB* db, const std::string&, Checks& c) {
                       if (value.empty())
                           return;
                       std::string got = DocElement(db)->GetAttributeValue("name");
                       c.That(got == value, "value read as \"" + got + "\"");
                   },
                   {10, 256}};
    };
    // E9 and B5 are single bytes in the file and must come out as the pairs C3 A9 and C2 B5. A
    // parser that passed the bytes through unchanged would fail the comparison.
    rows.push_back(encoded("Latin1Declared",
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<db name=\"caf\xe9 \xb5s\"/>\n",
                           Expect::Zero, "caf\xc3\xa9 \xc2\xb5s", {}));
    // The same E9 as above, now read as UTF-8: it announces a three-byte sequence, but a quote
    // follows, so the byte must be reported rather than guessed at.
    rows.push_back(encoded("Latin1Undeclared", "<db name=\"caf\xe9\"/>\n", Expect::Positive, "",
                           {"in file {dir}/main.xml"}));
    // U+20AC needs three bytes in UTF-8 and U+00E9 two, which gives the five bytes expected here
    // and in the big-endian row.
    rows.push_back(encoded(
        "Utf16LittleEndianDeclared",
        Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<db name=\"\u20ac\u00e9\"/>\n", false),
        Expect::Zero, "\xe2\x82\xac\xc3\xa9", {}));
    rows.push_back(encoded(
        "Utf16BigEndianDeclared",
        Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<db name=\"\u20ac\u00e9\"/>\n", true),
        Expect::Zero, "\xe2\x82\xac\xc3\xa9", {}));
    // No declaration is present, so the mark at the start has to be enough.
    rows.push_back(encoded("Utf16Undeclared", Utf16(u"<db name=\"\u20ac\"/>\n", false),
                           Expect::Zero, "\xe2\x82\xac", {}));
    rows.push_back(encoded("UnknownEncodingDeclared",
                           "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-CODEPAGE\"?>\n<db/>\n",
                           Expect::Positive, "", {}));
    // The encoding belongs to each file: main.xml is UTF-8 and w.xml big-endian UTF-16, and the
    // graft carries the include's id next to a value from the other file.
    rows.push_back({"Utf16FileIncludedFromUtf8",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><include href=\"w.xml\" id=\"\xc3\xa9\"/></db>\n");
                        WriteFile(Path(dir, "w.xml"),
                                  Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                        u"<w name=\"\u20ac\"/>",
                                        true));
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        DBNode* w = DocElement(db)->FindChild("w", "\xc3\xa9");
                        c.That(!IsNull(db, w), "grafted w with id \xc3\xa9 missing");
                        c.That(std::string(w->GetAttributeValue("name")) == "\xe2\x82\xac",
                               "value of the UTF-16 file");
                    },
                    {10, 256}});

    // A document cut short, then a good one on the same object: the second
    // starts again at the root.
    Row cut{"CutDocumentThenGoodOne",
            [](const std::string& dir) {
                // Three elements are open at the end of the file. Were that position kept, the
                // next document would be attached inside b.
                WriteFile(Path(dir, "cut.xml"), "<db><a id=\"1\"><b>");
                WriteFile(Path(dir, "good.xml"), "<good id=\"g\"><x/></good>\n");
                return Path(dir, "good.xml");
            },
            Expect::Zero,
            {"Fatal Error: in file {dir}/cut.xml"},
            [](TargetDB* db, const std::string&, Checks& c) {
                // Both top elements sit side by side under the root, as the tree is not reset
                // between the two parses.
                ExpectChildTags(db, db->GetRoot(), "db,good", c);
                ExpectChildTags(db, db->GetRoot()->FindChild("good", "g"), "x", c);
            },
            {10, 256}};
    // The returned status belongs to good.xml, so the failure of the first document is checked by
    // hand. The output is captured over both parses, which is why the row can expect the report on
    // cut.xml.
    cut.run = [](TargetDB* db, const std::string& dir, Checks& c) {
        int first = db->ParseFile(Path(dir, "cut.xml").c_str(), true);
        c.That(first > 0, "the cut document gave " + std::to_string(first));
        return db->ParseFile(Path(dir, "good.xml").c_str(), true);
    };
    rows.push_back(cut);
    return rows;
}

// A local static is built at first use, so it is ready when the suites below are set up during
// static initialization. Row indexes stay valid because the list does not change afterwards.
const std::vector<Row>& AllRows() {
    static const std::vector<Row> rows = Rows();
    return rows;
}

// Replaces every placeholder, each 5 characters long. `dir` must not contain "{dir}" itself, or
// the search would find it again without end.
std::string Expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// Runs in the child: parse, check, and describe the outcome in a few lines
// followed by the captured output.
std::string RunRowInChild(const Row& row, const std::string& dir, const std::string& file) {
    // This report has no status line, so the parent's assertion fails and prints the text.
    if (chdir(dir.c_str()) != 0)
        return "fail=cannot enter the test directory\noutput:\n";
    auto& lib = testsupport::Library::Get();
    TargetDB* db = lib.CreateParserCPP();
    db->Reset();
    Checks checks;
    int status;
    std::string output;
    auto start = std::chrono::steady_clock::now();
    {
        // Only the parsing is captured. The inner block ends before the tree checks, so what they
        // might print does not mix with the loader's output.
        testsupport::StdoutCapture capture;
        // A row with its own `run` chooses the files itself, and `file` is then not used.
        status = row.run ? row.run(db, dir, checks) : db->ParseFile(file.c_str(), true);
        output = capture.Finish();
    }
    double parseSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Has to come before Reset, as the check walks nodes that belong to the tree.
    if (row.check)
        row.check(db, dir, checks);
    // The tree and the parser are given up before the child exits, so that a leak checker at exit
    // sees only what was really lost.
    db->Reset();
    lib.DestroyParserCPP();
    std::ostringstream report;
    report << "status=" << status << "\nparse=" << parseSeconds << "\n";
    // Messages are cut to 400 characters because they may quote a tag 65536 characters long.
    for (const auto& f : checks.failures)
        report << "fail=" << f.substr(0, 400) << "\n";
    // Keep the report small: a bomb may print a line per refused include.
    if (output.size() > (4u << 20))
        output =
            output.substr(0, 3u << 20) + "\n[...]\n" + output.substr(output.size() - (1u << 20));
    // The output comes last because it can hold any text, even lines that look like "status=".
    // Above 4 MiB it keeps the first 3 MiB and the last 1 MiB, so both the early errors and the
    // final lines survive.
    report << "output:\n" << output;
    return report.str();
}

class HostileRow : public ::testing::TestWithParam<size_t> {};

// Builds the files, runs the row in a child, removes the files and only then judges the result,
// first how the child ended, then status, tree checks and output.
TEST_P(HostileRow, StaysWithinBounds) {
    const Row& row = AllRows()[GetParam()];
    // A child without root rights must be able to enter the directory.
    std::string why;
    std::string dir =
        row.asNobody ? testsupport::MakeSharedTempDir(&why) : testsupport::MakeTempDir();
    if (dir.empty())
        GTEST_SKIP() << why;
    // Done in the parent, so the building of large files does not count against the child's
    // bounds, and files made unreadable are created with the parent's rights.
    std::string file = row.build(dir);
    testsupport::Bounds bounds = testsupport::Scaled(row.bounds);
    testsupport::ChildOptions options;
    options.bounds = bounds;
    options.dropRoot = row.asNobody;
    // Capturing by reference is enough, as RunInChild returns only after the child has ended.
    testsupport::ChildResult r =
        testsupport::RunInChild([&] { return RunRowInChild(row, dir, file); }, options);
    std::error_code ec;
    // Comes before every assertion and skip that could leave the function, so no files stay
    // behind. The error code overload keeps a failed removal from throwing; later steps need only
    // the name of the directory.
    fs::remove_all(dir, ec);
    if (r.skipped)
        GTEST_SKIP() << r.report;

    // 8 is the length of "output:\n". If the marker is missing, for instance after a crash, the
    // whole report is treated as head and the output is empty.
    size_t outputAt = r.report.find("output:\n");
    std::string head = r.report.substr(0, outputAt);
    std::string output = outputAt == std::string::npos ? "" : r.report.substr(outputAt + 8);
    std::istringstream lines(head);
    std::string line;
    int status = 0;
    bool haveStatus = false;
    double parseSeconds = 0;
    std::vector<std::string> failures;
    // Each prefix is compared and then skipped by its length, 7, 6 or 5 characters. Other lines
    // are ignored. `haveStatus` keeps a missing status line from passing as status 0.
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "status=") == 0) {
            status = std::atoi(line.c_str() + 7);
            haveStatus = true;
        } else if (line.compare(0, 6, "parse=") == 0) {
            parseSeconds = std::atof(line.c_str() + 6);
        } else if (line.compare(0, 5, "fail=") == 0) {
            failures.push_back(line.substr(5));
        }
    }
    std::printf("[ row      ] %s: status %d, parse %.3f s, child %.3f s, peak %.1f MB "
                "(bounds %.0f s, %.0f MB)\n",
                row.name.c_str(), status, parseSeconds, r.seconds, r.peakMegabytes, bounds.seconds,
                bounds.megabytes);
    // Lets someone who writes a new row see what the loader prints even when the test passes.
    if (std::getenv("HOSTILE_SHOW_OUTPUT"))
        std::printf("%s\n", output.substr(0, 3000).c_str());

    // An assertion that ends the test, because a child that was killed, crashed or threw gives no
    // status worth comparing. A row that passes its time or memory bound fails here.
    ASSERT_TRUE(r.exited && r.exitCode == 0 && haveStatus) << r.Describe() << "\n"
                                                           << r.report.substr(0, 4000);
    EXPECT_TRUE(Matches(row.expect, status))
        << "status " << status << ", expected " << ExpectName(row.expect) << "\noutput:\n"
        << output.substr(0, 4000);
    for (const auto& f : failures)
        ADD_FAILURE() << f;
    // The placeholder is filled in with this run's directory, so the expected text has to match
    // the full path that was printed.
    for (const auto& text : row.output) {
        std::string want = Expand(text, dir);
        EXPECT_NE(output.find(want), std::string::npos)
            << "output lacks \"" << want << "\"\noutput:\n"
            << output.substr(0, 4000);
    }
    if (row.outputCheck) {
        // A fresh Checks, since this part runs in the parent and the one from the child is gone
        // with it.
        Checks c;
        row.outputCheck(output, c);
        for (const auto& f : c.failures)
            ADD_FAILURE() << f << "\noutput:\n" << output.substr(0, 4000);
    }
}

// Splits the rows by `slow`, so that the calls with false and true together cover each row exactly
// once.
std::vector<size_t> RowIndexes(bool slow) {
    std::vector<size_t> indexes;
    for (size_t i = 0; i < AllRows().size(); ++i)
        if (AllRows()[i].slow == slow)
            indexes.push_back(i);
    return indexes;
}

// Becomes part of the test's name, so row names must be unique and consist of letters, digits and
// underscores.
std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
    return AllRows()[info.param].name;
}

// The prefixes Fast and Slow begin the full test names, such as
// Fast/HostileRow.StaysWithinBounds/TopIsEmpty, so a filter can select either set.
INSTANTIATE_TEST_SUITE_P(Fast, HostileRow, ::testing::ValuesIn(RowIndexes(false)), RowName);
INSTANTIATE_TEST_SUITE_P(Slow, HostileRow, ::testing::ValuesIn(RowIndexes(true)), RowName);

} // namespace

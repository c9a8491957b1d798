// Seeded random databases of several files, edited at random and saved both
// ways: each save either loads back as the tree it was asked to write or is
// refused with -1, leaving every file as it was. The databases hold include
// and instance elements with and without "href", files included several
// times (also under one id), elements merged into included content before
// and after the include element, files whose top element is an include
// element, and values with every kind of character the file's XML version
// can hold. The edits set, add and remove attributes and nodes, include
// nodes too, and add include elements.
//
// TARGETDB_RANDOM_SEED chooses the seed and TARGETDB_RANDOM_DATABASES how
// many databases are tried; a failure names both, with the files and the
// edits, so that it can be replayed and kept as a row of IncludeEditTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Capture.h"
#include "Files.h"
#include "Library.h"
#include "RunTree.h"

namespace {

constexpr unsigned kDefaultSeed = 20270101;
constexpr int kDefaultDatabases = 150;
constexpr int kRounds = 3;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : fallback;
}

class Random {
public:
    explicit Random(unsigned seed) : rng_(seed) {}
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <class T> const T& Of(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
    }

private:
    std::mt19937 rng_;
};

// One character of a value: its text in the tree and in the file.
struct Char {
    std::string value;
    std::string source;
};

std::vector<Char> Chars(bool xml11) {
    std::vector<Char> chars = {
        {"a", "a"},      {"Z", "Z"},        {"7", "7"},          {" ", " "},
        {"\t", "&#9;"},  {"\n", "&#10;"},   {"\r", "&#13;"},     {"&", "&amp;"},
        {"<", "&lt;"},   {">", "&gt;"},     {"\"", "&quot;"},    {"'", "&apos;"},
        {"é", "é"},      {"日", "日"},      {"😀", "😀"},        {"\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"\x7f", "&#x7F;"}, {"\xc2\x85", "&#x85;"}, {"\xe2\x80\xa8", "&#x2028;"},
    };
    if (xml11) {
        chars.push_back({"\x01", "&#x1;"});
        chars.push_back({"\x1f", "&#x1F;"});
        chars.push_back({"\xc2\x9f", "&#x9F;"});
    }
    return chars;
}

// A generated database: its files, the first one loaded.
struct Database {
    bool xml11 = false;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> leaves; // files that include nothing
};

class Generator {
public:
    Generator(Random& random, bool xml11) : r_(random), chars_(Chars(xml11)), xml11_(xml11) {}

    // A value and its text in a file.
    std::pair<std::string, std::string> Value() {
        std::pair<std::string, std::string> v;
        for (int n = r_.Below(5); n > 0; --n) {
            const Char& c = r_.Of(chars_);
            v.first += c.value;
            v.second += c.source;
        }
        return v;
    }

    Database Make() {
        Database db;
        db.xml11 = xml11_;
        const int count = 2 + r_.Below(4);
        const int leaves = 1 + r_.Below(2);
        for (int i = 0; i < count; ++i) {
            std::string name = i == 0 ? "top.xml" : "f" + std::to_string(i) + ".xml";
            bool leaf = i >= count - leaves;
            if (leaf && i != 0)
                db.leaves.push_back(name);
            files_.push_back(name);
        }
        for (int i = 0; i < count; ++i) {
            std::string text = xml11_ ? "<?xml version=\"1.1\"?>\n" : "";
            const bool leaf = i != 0 && i >= count - leaves;
            const int first = i + 1; // includes name later files only
            if (!leaf && i != 0 && r_.Chance(15))
                text += Include(first, "") + "\n"; // the file is an include element
            else if (i == 0 && r_.Chance(5))
                text += Include(first, "") + "\n";
            else
                text += Element(leaf ? -1 : first, 0) + "\n";
            db.files.emplace_back(files_[static_cast<std::size_t>(i)], text);
        }
        if (db.leaves.empty())
            db.leaves.push_back(files_.back());
        return db;
    }

private:
    std::string Attributes(bool withId) {
        std::string text;
        if (withId || r_.Chance(60))
            text += " id=\"" + r_.Of(ids_) + "\"";
        for (const char* name : {"a", "b"})
            if (r_.Chance(40))
                text += std::string(" ") + name + "=\"" + Value().second + "\"";
        return text;
    }

    // An include or instance element naming one of the files from `first`;
    // `inner` goes between its tags.
    std::string Include(int first, const std::string& inner) {
        const std::string tag = r_.Chance(50) ? "include" : "instance";
        const std::string& href = files_[static_cast<std::size_t>(
            first + r_.Below(static_cast<int>(files_.size()) - first))];
        std::string text = "<" + tag + " href=\"" + href + "\"";
        if (r_.Chance(70))
            text += " id=\"" + r_.Of(ids_) + "\"";
        if (r_.Chance(30))
            text += " a=\"" + Value().second + "\"";
        return inner.empty() ? text + "/>" : text + ">" + inner + "</" + tag + ">";
    }

    // An ordinary element with children; `first` is the first file its
    // include elements may name (-1: none).
    std::string Element(int first, int depth) {
        const std::string tag = r_.Of(tags_);
        std::string text = "<" + tag + Attributes(depth == 0);
        std::string children;
        const int count = depth >= 3 ? 0 : r_.Below(5);
        for (int i = 0; i < count; ++i) {
            const int kind = r_.Below(10);
            if (first >= 0 && kind < 3) {
                std::string inner = r_.Chance(10) ? Element(-1, 3) : "";
                std::string include = Include(first, inner);
                children += include;
                if (r_.Chance(25))
                    children += include; // the same file again, maybe under the same id
            } else if (kind == 3) {
                // An instance element without href: an ordinary element.
                children += "<instance id=\"" + r_.Of(ids_) + "\" w=\"" + Value().second + "\"/>";
            } else {
                children += Element(first, depth + 1);
            }
        }
        return children.empty() ? text + "/>" : text + ">" + children + "</" + tag + ">";
    }

    Random& r_;
    std::vector<Char> chars_;
    bool xml11_;
    std::vector<std::string> files_;
    // An ordinary instance element now and then: without an href, as an
    // included file's top element too.
    const std::vector<std::string> tags_ = {"a", "b", "c", "a", "b", "c", "instance"};
    const std::vector<std::string> ids_ = {"1", "2", ""};
};

std::vector<DBNode*> NodesBelowTheDocument(TargetDB* db) {
    std::vector<DBNode*> nodes;
    std::vector<DBNode*> work;
    DBNode* null = db->GetNullNode();
    for (DBNode* c = db->GetRoot()->GetFirstChild(); c != null; c = c->GetNextSibling())
        for (DBNode* g = c->GetFirstChild(); g != null; g = g->GetNextSibling())
            work.push_back(g);
    while (!work.empty()) {
        DBNode* n = work.back();
        work.pop_back();
        nodes.push_back(n);
        for (DBNode* c = n->GetFirstChild(); c != null; c = c->GetNextSibling())
            work.push_back(c);
    }
    return nodes;
}

// One random edit; returns what it did.
std::string RandomEdit(Random& r, Generator& g, TargetDBStructure* db, const Database& base) {
    std::vector<DBNode*> nodes = NodesBelowTheDocument(db);
    if (nodes.empty())
        return "nothing to edit";
    DBNode* node = r.Of(nodes);
    const bool include = db->GetLastGrafted(node) != db->GetNullNode();
    const std::string at = std::string(node->GetPath()) + (include ? " (include node)" : "");
    const std::vector<std::string> names = {"id", "a", "b", "w"};
    const std::vector<std::string> ids = {"1", "2", ""};
    const int kind = r.Below(100);
    std::ostringstream what;
    if (kind < 35) {
        std::string name = r.Of(names);
        std::string value = g.Value().first;
        if (include && r.Chance(20)) {
            name = "href";
            value = r.Of(base.leaves);
        }
        db->SetAttribute(node, name.c_str(), value.c_str());
        what << "set " << at << " " << name << "=" << testing::PrintToString(value);
    } else if (kind < 55) {
        std::string tag = r.Of(std::vector<std::string>{"a", "b", "c", "instance"});
        std::string id = r.Of(ids);
        DBNode* added = db->AddNode(node, tag.c_str(), id.c_str());
        what << "add " << at << " " << tag << ":" << id
             << (added == db->GetNullNode() ? " (refused)" : "");
    } else if (kind < 65) {
        std::string href = r.Of(base.leaves);
        std::string id = r.Of(ids);
        const char* tag = r.Chance(50) ? "include" : "instance";
        DBNode* added = db->AddInclude(node, tag, href.c_str(), r.Chance(70) ? id.c_str() : nullptr);
        what << "add include " << at << " " << tag << " " << href
             << (added == db->GetNullNode() ? " (refused)" : "");
    } else if (kind < 80) {
        std::vector<std::string> present;
        for (DBAttribute* a = node->GetFirstAttribute(); a != db->GetNullAttribute(); a = a->GetNext())
            present.push_back(a->GetName());
        if (present.empty())
            return "no attribute to remove at " + at;
        std::string name = r.Of(present);
        db->RemoveAttribute(node, name.c_str());
        what << "remove attribute " << at << " " << name;
    } else {
        db->RemoveNode(node);
        what << "remove " << at;
    }
    return what.str();
}

std::string Describe(const Database& base) {
    std::string text;
    for (const auto& [name, content] : base.files)
        text += "--- " + name + "\n" + content;
    return text;
}

TEST(RandomRoundTrip, EditedDatabasesSaveAndLoadBack) {
    const auto seed = static_cast<unsigned>(EnvNumber("TARGETDB_RANDOM_SEED", kDefaultSeed));
    const auto count = static_cast<int>(EnvNumber("TARGETDB_RANDOM_DATABASES", kDefaultDatabases));
    auto* shared = static_cast<TargetDBExtension*>(testsupport::Library::Get().CreateParserCPP());
    int keptWritten = 0, expandedWritten = 0, saves = 0;
    for (int index = 0; index < count; ++index) {
        Random r(seed + static_cast<unsigned>(index));
        Generator g(r, r.Chance(25));
        const Database base = g.Make();
        testsupport::TempDir temp;
        for (const auto& [name, text] : base.files)
            testsupport::WriteFile(temp / name, text);
        auto* db = static_cast<TargetDBStructure*>(shared->CreateDatabase());
        std::int32_t status;
        {
            testsupport::StdoutCapture quiet;
            status = db->ParseFile((temp / "top.xml").c_str(), true);
        }
        ASSERT_EQ(0, status) << "seed " << seed << ", database " << index << "\n"
                             << Describe(base);
        std::string log;
        for (int round = 0; round < kRounds; ++round) {
            for (int n = 1 + r.Below(4); n > 0; --n) {
                testsupport::StdoutCapture quiet;
                log += RandomEdit(r, g, db, base) + "\n";
            }
            std::int32_t kept = 0, expanded = 0;
            std::string problems = roundtrip::SaveBothWays(db, temp.path(), "top.xml", kept, expanded);
            ASSERT_EQ("", problems) << "TARGETDB_RANDOM_SEED=" << seed << ", database " << index
                                    << " (seed + " << index << "), round " << round << "\n"
                                    << Describe(base) << "--- edits\n"
                                    << log;
            ++saves;
            keptWritten += kept == 0;
            expandedWritten += expanded == 0;
        }
        delete db;
    }
    testsupport::Library::Get().DestroyParserCPP();
    std::printf("%d rounds: %d saves keeping the include elements written, %d expanded\n", saves,
                keptWritten, expandedWritten);
    // A library that refused every save would pass the rest.
    if (count >= 20) {
        EXPECT_GT(keptWritten, 0);
        EXPECT_GT(expandedWritten, 0);
    }
}

} // namespace

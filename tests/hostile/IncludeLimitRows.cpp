// Include limits: depth and the total number of included files.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "HostileRow.h"
#include "targetdb/TargetDBLimits.h"

namespace hostile {
namespace {

// Number of element nodes reached from `top` by following grafted chain
// elements ("<name>K" elements, each the second child of the one above).
size_t ChainLength(TargetDB* db, DBNode* top) {
    size_t length = 0;
    for (DBNode* n = top; !IsNull(db, n);) {
        ++length;
        DBNode* next = db->GetNullNode();
        for (DBNode* k = n->GetFirstChild(); !IsNull(db, k); k = k->GetNextSibling())
            if (std::strcmp(k->GetTag(), "include") != 0)
                next = k;
        n = next;
    }
    return length;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

// Whether `number` occurs in `line` as a number of its own, not as part of
// a longer number or of a name such as d3.xml.
bool HasNumber(const std::string& line, const std::string& number) {
    for (size_t at = 0; (at = line.find(number, at)) != std::string::npos; ++at) {
        bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1]));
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
    return [=](const std::string& output, Checks& c) {
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            std::string lower = Lower(line);
            if (lower.find(words) == std::string::npos || !HasNumber(line, number))
                continue;
            c.That(line.find("/" + filePrefix) != std::string::npos,
                   "the limit line does not name a file " + filePrefix + "*: " + line);
            return;
        }
        c.That(false, "no line names the limit \"" + words + "\" with " + number);
    };
}

} // namespace

std::vector<Row> IncludeLimitRows() {
    std::vector<Row> rows;

    rows.push_back({"IncludeChainWithinDepthLimit",
                    [](const std::string& dir) { return Chain(dir, "d", 40); },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        size_t length = ChainLength(db, DocElement(db));
                        c.That(length == 40, "chain length " + std::to_string(length));
                    },
                    {20, 256}});
    Row deep{"IncludeChainBeyondDepthLimit",
             [](const std::string& dir) { return Chain(dir, "d", 200); },
             Expect::MinusOne,
             {},
             [](TargetDB* db, const std::string&, Checks& c) {
                 // Everything up to the limit stays in the tree.
                 size_t length = ChainLength(db, DocElement(db));
                 c.That(length >= 60 && length < 200, "chain length " + std::to_string(length));
             },
             {30, 512}};
    deep.outputCheck = LimitLine("include depth", "64", "d");
    rows.push_back(deep);
    Row bomb{"IncludeFanOutBomb",
             FanOutBomb,
             Expect::MinusOne,
             {},
             [](TargetDB* db, const std::string&, Checks& c) {
                 // The limit stops the bomb inside the first f1; each of the
                 // other nine include elements stays as an include node.
                 std::string tags = Join(ChildTags(db, DocElement(db)));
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
        return [=](TargetDB* db, const std::string& dir, Checks& c) {
            static_cast<TargetDBLimits*>(db)->SetIncludeLimits(depth, files);
            return run(db, dir, c);
        };
    };
    auto parseTop = [](TargetDB* db, const std::string& dir, Checks&) {
        return db->ParseFile(Path(dir, "d0.xml").c_str(), true);
    };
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
    depthPast.outputCheck = LimitLine("include depth", "3", "d");
    rows.push_back(depthPast);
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
    filesAt.run = limited(0, 10, [](TargetDB* db, const std::string& dir, Checks& c) {
        // The second parse, into the same tree, counts its files from zero.
        int first = db->ParseFile(Path(dir, "d0.xml").c_str(), true);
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
    filesPast.run = limited(0, 10, parseTop);
    filesPast.outputCheck = LimitLine("included files", "10", "d0");
    rows.push_back(filesPast);
    Row smallBomb{
        "IncludeFanOutBombLoweredLimit", FanOutBomb, Expect::MinusOne, {}, nullptr, {10, 256}};
    smallBomb.run = limited(0, 1000, [](TargetDB* db, const std::string& dir, Checks&) {
        return db->ParseFile(Path(dir, "f0.xml").c_str(), true);
    });
    smallBomb.outputCheck = LimitLine("included files", "1000", "f");
    rows.push_back(smallBomb);
    return rows;
}

} // namespace hostile

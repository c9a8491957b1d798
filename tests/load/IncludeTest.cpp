// Databases spread over several files: include and instance elements, the
// grafted trees with the include element's attributes laid over them,
// includes that fail or give nothing, include cycles, and where the names
// inside included files are looked for.
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CaseName.h"
#include "LoadFixture.h"

using namespace targetdb;

namespace loadtest {
namespace {

// Table cases print by their names.
using testsupport::operator<<;

class Includes : public LoadTest {
protected:
    void ExpectSentinelsIntact() {
        DBNode* n = db->GetNullNode();
        DBAttribute* a = db->GetNullAttribute();
        EXPECT_STREQ(n->GetTag(), "NULL_NODE");
        EXPECT_EQ(n->GetParent(), n);
        EXPECT_EQ(n->GetFirstChild(), n);
        EXPECT_EQ(n->GetNextSibling(), n);
        EXPECT_EQ(n->GetFirstAttribute(), a);
        EXPECT_STREQ(a->GetName(), "NULL_ATTRIBUTE");
        EXPECT_STREQ(a->GetValue(), "");
        EXPECT_EQ(a->GetNext(), a);
    }
};

// top.xml instances cpu.xml three times (twice with the same "id"), merges
// ordinary elements into grafted nodes (into the first of the two with the
// same "id"), names a cpu by the "id" its file gave it before the instance
// element's "id" replaced it, includes a file from a subdirectory that
// instances a file next to itself, and holds an element between the start
// and end tags of an include element.
TEST_F(Includes, GraftsEachIncludedTopElementAfterItsIncludeNode) {
    std::string out;
    ASSERT_EQ(ParseCaptured(Data("include/top.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Outline(db), "system id=\"S\"\n"
                           "  instance href=\"cpu.xml\" id=\"c0\" speed=\"100\"\n"
                           "  cpu id=\"c0\" speed=\"100\" cores=\"2\" href=\"cpu.xml\" late=\"1\"\n"
                           "    reg id=\"r0\"\n"
                           "  instance href=\"cpu.xml\" id=\"c1\"\n"
                           "  cpu id=\"c1\" speed=\"50\" cores=\"2\" href=\"cpu.xml\" extra=\"e\"\n"
                           "    reg id=\"r0\"\n"
                           "    reg id=\"r1\"\n"
                           "  include href=\"sub/periph.xml\"\n"
                           "  periph id=\"p\" base=\"0x1000\" href=\"sub/periph.xml\"\n"
                           "    instance href=\"uart.xml\" id=\"u0\" base=\"0x1100\"\n"
                           "    uart id=\"u0\" base=\"0x1100\" href=\"uart.xml\"\n"
                           "      ctrl\n"
                           "  note id=\"n1\"\n"
                           "  instance href=\"cpu.xml\" id=\"c0\"\n"
                           "  cpu id=\"c0\" speed=\"50\" cores=\"2\" href=\"cpu.xml\"\n"
                           "    reg id=\"r0\"\n"
                           "  cpu id=\"C\" fresh=\"yes\"\n"
                           "  tail\n");
    // Lookups see the "id" laid over a grafted node.
    DBNode* system = db->GetRoot()->GetFirstChild();
    EXPECT_STREQ(system->FindChild("cpu", "C")->GetAttributeValue("fresh"), "yes");
    DBNode* c1 = system->FindChild("cpu", "c1");
    ASSERT_NE(c1, db->GetNullNode());
    EXPECT_STREQ(c1->GetAttributeValue("extra"), "e");
    EXPECT_STREQ(db->GetRoot()->FindDescendant("uart", "u0")->GetPath(),
                 "/DB_ROOT/system:S/periph:p/uart:u0");
}

TEST_F(Includes, AreOrdinaryElementsWhenNotExpanded) {
    db->SetExpandIncludes(false);
    std::string out;
    ASSERT_EQ(ParseCaptured(Data("include/top.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Outline(db), "system id=\"S\"\n"
                           "  instance href=\"cpu.xml\" id=\"c0\" speed=\"100\"\n"
                           "  instance href=\"cpu.xml\" id=\"c1\"\n"
                           "  cpu id=\"c1\" extra=\"e\"\n"
                           "    reg id=\"r1\"\n"
                           "  include href=\"sub/periph.xml\"\n"
                           "    note id=\"n1\"\n"
                           "  cpu id=\"c0\" late=\"1\"\n"
                           "  cpu id=\"C\" fresh=\"yes\"\n"
                           "  tail\n");
    // A missing file is not even looked for.
    ASSERT_EQ(ParseCaptured(Data("include/failed.xml"), true, out), 0);
    EXPECT_EQ(out, "");
}

// An included file whose top element is itself an include element leaves
// several nodes in the nested root: all move over, each with its new
// parent; the include node keeps its own attributes, and the outer include
// element's attributes go to the content, the first node that is no include
// node.
TEST_F(Includes, MovesEveryTopNodeOfTheIncludedFile) {
    std::string out;
    ASSERT_EQ(ParseCaptured(Data("include/wrapper.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Outline(db), "wrap\n"
                           "  instance href=\"multi.xml\" id=\"w\"\n"
                           "  include href=\"leaf.xml\" id=\"x\" extra=\"m\"\n"
                           "  leaf id=\"w\" v=\"1\" href=\"multi.xml\" extra=\"m\"\n"
                           "    pin\n"
                           "  after\n");
    ExpectSentinelsIntact();
}

TEST_F(Includes, SameFileTwiceGivesTwoSeparateTrees) {
    std::string out;
    ASSERT_EQ(ParseCaptured(Data("include/twice.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Outline(db), "twice\n"
                           "  include href=\"leaf.xml\" id=\"1\"\n"
                           "  leaf id=\"1\" v=\"1\" href=\"leaf.xml\"\n"
                           "    pin\n"
                           "  include href=\"leaf.xml\" id=\"2\"\n"
                           "  leaf id=\"2\" v=\"1\" href=\"leaf.xml\"\n"
                           "    pin\n");
}

struct FailedCase {
    const char* name;
    std::string file; // under tests/data/load/include
    std::string outline;
    // The exact output, or "-" where the parser's wording for the case is
    // not ours to fix.
    std::string output;
};

class FailedInclude : public Includes, public ::testing::WithParamInterface<FailedCase> {};

// The outer parse goes on, returns -1, keeps the include node with its
// attributes and grafts what the nested parse built, if anything.
TEST_P(FailedInclude, KeepsTheIncludeNodeAndGoesOn) {
    const FailedCase& c = GetParam();
    std::string out;
    EXPECT_EQ(ParseCaptured(Data("include/" + c.file), true, out), -1);
    if (c.output != "-") {
        EXPECT_EQ(out, c.output);
    }
    EXPECT_EQ(Outline(db), c.outline);
    ExpectSentinelsIntact();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedInclude,
    ::testing::Values(
        FailedCase{"missingFile", "failed.xml",
                   "top id=\"t\"\n"
                   "  include href=\"missing.xml\" id=\"m\"\n"
                   "  after\n",
                   UnableToLoad("missing.xml", Resolved(Data("include/failed.xml")))},
        FailedCase{"noTopElement", "notop.xml",
                   "top\n"
                   "  include href=\"../errors/notop.xml\" id=\"x\"\n"
                   "  after\n",
                   Report(messages::kFatalErrorLabel, Resolved(Data("errors/notop.xml")), 1, 1,
                          "invalid document structure")},
        FailedCase{"emptyFile", "empty.xml",
                   "top\n"
                   "  include href=\"../errors/empty.xml\" id=\"x\"\n"
                   "  after\n",
                   "-"},
        FailedCase{"notWellFormed", "broken.xml",
                   "top\n"
                   "  include href=\"../errors/bad.xml\" id=\"x\"\n"
                   "  board id=\"x\" href=\"../errors/bad.xml\"\n"
                   "    cpu id=\"c\"\n"
                   "  after\n",
                   Report(messages::kFatalErrorLabel, Resolved(Data("errors/bad.xml")), 3, 5,
                          "expected end of tag 'cpu'")}),
    [](const ::testing::TestParamInfo<FailedCase>& i) { return std::string(i.param.name); });

struct CycleCase {
    const char* name;
    std::string file;      // under tests/data/load/cycles
    std::string href;      // of the element that closes the cycle
    std::string including; // the file holding that element, under cycles/
    std::string outline;
};

class IncludeCycle : public Includes, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(IncludeCycle, IsCutWithOneMessage) {
    const CycleCase& c = GetParam();
    std::string out;
    EXPECT_EQ(ParseCaptured(Data("cycles/" + c.file), true, out), -1);
    EXPECT_EQ(out, RecursiveInclude(c.href, Resolved(Data("cycles/" + c.including))));
    EXPECT_EQ(Outline(db), c.outline);
    ExpectSentinelsIntact();
}

TEST_P(IncludeCycle, MessageIsPrintedOnceWithVerboseOn) {
    const CycleCase& c = GetParam();
    db->SetVerbose(true);
    std::string out;
    EXPECT_EQ(ParseCaptured(Data("cycles/" + c.file), true, out), -1);
    const std::string line = RecursiveInclude(c.href, Resolved(Data("cycles/" + c.including)));
    const std::size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << out;
    if (at != std::string::npos) {
        EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("Unable to load"), std::string::npos) << out;
    EXPECT_EQ(Outline(db), c.outline);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeCycle,
    ::testing::Values(CycleCase{"self", "self.xml", "self.xml", "self.xml",
                                "node id=\"s\"\n"
                                "  include href=\"self.xml\" id=\"again\"\n"
                                "  after\n"},
                      CycleCase{"selfThroughDot", "dotself.xml", "./dotself.xml", "dotself.xml",
                                "node id=\"d\"\n"
                                "  instance href=\"./dotself.xml\"\n"},
                      CycleCase{"twoFiles", "a.xml", "a.xml", "b.xml",
                                "a\n"
                                "  include href=\"b.xml\"\n"
                                "  b href=\"b.xml\"\n"
                                "    instance href=\"a.xml\"\n"
                                "    bafter\n"
                                "  aafter\n"},
                      CycleCase{"twoFilesOtherWay", "b.xml", "b.xml", "a.xml",
                                "b\n"
                                "  instance href=\"a.xml\"\n"
                                "  a href=\"a.xml\"\n"
                                "    include href=\"b.xml\"\n"
                                "    aafter\n"
                                "  bafter\n"},
                      CycleCase{"throughSubdirectory", "up.xml", "../up.xml", "sub/down.xml",
                                "up\n"
                                "  include href=\"sub/down.xml\"\n"
                                "  down href=\"sub/down.xml\"\n"
                                "    include href=\"../up.xml\"\n"}),
    [](const ::testing::TestParamInfo<CycleCase>& i) { return std::string(i.param.name); });

// Only the chain of enclosing files counts: a file reached twice along
// different branches is no cycle.
TEST_F(Includes, SameFileOnSeparateBranchesIsNoCycle) {
    std::string out;
    ASSERT_EQ(ParseCaptured(Data("cycles/diamond.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Outline(db), "diamond\n"
                           "  include href=\"left.xml\"\n"
                           "  left href=\"left.xml\"\n"
                           "    include href=\"common.xml\"\n"
                           "    common href=\"common.xml\"\n"
                           "  include href=\"right.xml\"\n"
                           "  right href=\"right.xml\"\n"
                           "    include href=\"common.xml\"\n"
                           "    common href=\"common.xml\"\n");
    ASSERT_EQ(ParseCaptured(Data("cycles/twice.xml"), true, out), 0);
    EXPECT_EQ(out, "");
}

// A file that was the top of an earlier parse may be included by a later one.
TEST_F(Includes, EarlierTopFileCanBeIncludedLater) {
    ASSERT_EQ(Parse(Data("cycles/common.xml")), 0);
    ASSERT_EQ(Parse(Data("cycles/left.xml")), 0);
    EXPECT_EQ(Outline(db), "common\n"
                           "left\n"
                           "  include href=\"common.xml\"\n"
                           "  common href=\"common.xml\"\n");
}

// ---- where the names in included files resolve ------------------------------
//
// A name inside an included file is taken from that file's directory as the
// system reports it (symbolic links resolved), whatever directory the
// process is in; a bare name missing there is looked for under
// $FTS_DIR/targetDB/, a relative value of FTS_DIR taken from the same
// directory. The names printed in messages and reports are those resolved
// names.

struct ResolutionCase {
    const char* name;
    // Files under a fresh temporary directory, "{T}" in their text standing
    // for it; and symbolic links (name, target) made there.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> links;
    std::optional<std::string> fts; // FTS_DIR, "{T}" expanded
    std::string cwd;                // the directory the parse is started from, under {T}
    std::string top;                // the file parsed, relative to cwd
    bool changeDirectory;
    std::int32_t status;
    std::string outline; // "{T}" expanded, as is
    std::string output;  // this
};

std::string ExpandTemp(std::string text, const std::string& temp) {
    for (std::size_t at = text.find("{T}"); at != std::string::npos;
         at = text.find("{T}", at + temp.size()))
        text.replace(at, 3, temp);
    return text;
}

class IncludeResolution : public Includes, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(IncludeResolution, TakesNamesFromTheIncludedFilesDirectory) {
    const ResolutionCase& c = GetParam();
    TempDir temp;
    for (const auto& f : c.files)
        testsupport::WriteFile(temp / f.first, ExpandTemp(f.second, temp.path()));
    for (const auto& l : c.links)
        ASSERT_EQ(symlink(ExpandTemp(l.second, temp.path()).c_str(), (temp / l.first).c_str()), 0)
            << l.first;
    if (c.fts)
        fts->Set(ExpandTemp(*c.fts, temp.path()));
    ChangeDir cd(temp / c.cwd);
    std::string out;
    // ParseCaptured checks that the current directory is the same afterwards.
    EXPECT_EQ(ParseCaptured(c.top, c.changeDirectory, out), c.status);
    EXPECT_EQ(out, ExpandTemp(c.output, temp.path()));
    EXPECT_EQ(Outline(db), ExpandTemp(c.outline, temp.path()));
}

// top/l is a link to deep/a: "../" from a file reached through it leads to
// deep/, the messages name deep/a, and main.xml's own "l/../" is deep/ too.
const std::vector<std::pair<std::string, std::string>> kLinkedFiles = {
    {"top/main.xml", "<db><include href=\"l/x.xml\"/><include href=\"l/../z.xml\"/></db>\n"},
    {"deep/a/x.xml", "<x><include href=\"y.xml\"/><include href=\"../z.xml\"/>"
                     "<include href=\"nope.xml\"/></x>\n"},
    {"deep/a/y.xml", "<y><bad></y>\n"},
    {"deep/z.xml", "<z id=\"deep\"/>\n"},
    {"top/z.xml", "<z id=\"logical\"/>\n"},
};
const char kLinkedOutline[] = "db\n"
                              "  include href=\"l/x.xml\"\n"
                              "  x href=\"l/x.xml\"\n"
                              "    include href=\"y.xml\"\n"
                              "    y href=\"y.xml\"\n"
                              "      bad\n"
                              "    include href=\"../z.xml\"\n"
                              "    z id=\"deep\" href=\"../z.xml\"\n"
                              "    include href=\"nope.xml\"\n"
                              "  include href=\"l/../z.xml\"\n"
                              "  z id=\"deep\" href=\"l/../z.xml\"\n";
const std::string kLinkedOutput =
    Report(messages::kFatalErrorLabel, "{T}/deep/a/y.xml", 1, 11, "expected end of tag 'bad'") +
    UnableToLoad("nope.xml", "{T}/deep/a/x.xml");

// main.xml includes sub/b.xml, which names shared.xml, missing beside it.
const std::vector<std::pair<std::string, std::string>> kFallbackFiles = {
    {"top/main.xml", "<db><include href=\"sub/b.xml\"/><include href=\"s.xml\"/></db>\n"},
    {"top/sub/b.xml", "<b><include href=\"shared.xml\"/></b>\n"},
    {"top/sub/fts/targetDB/shared.xml", "<shared id=\"from sub\"/>\n"},
    {"top/fts/targetDB/shared.xml", "<shared id=\"from top\"/>\n"},
    {"top/fts/targetDB/s.xml", "<s/>\n"},
    {"fts/targetDB/shared.xml", "<shared id=\"from the start\"/>\n"},
    {"abs/targetDB/shared.xml", "<shared id=\"absolute\"/>\n"},
    {"abs/targetDB/s.xml", "<s id=\"absolute\"/>\n"},
};
std::string FallbackOutline(const std::string& shared, const std::string& s) {
    return "db\n"
           "  include href=\"sub/b.xml\"\n"
           "  b href=\"sub/b.xml\"\n"
           "    include href=\"shared.xml\"\n"
           "    shared id=\"" +
           shared +
           "\" href=\"shared.xml\"\n"
           "  include href=\"s.xml\"\n"
           "  s" +
           s + " href=\"s.xml\"\n";
}

// 120 + 1 + 110 characters: a name that fits, in a directory whose full
// name, with the file's, does not.
const std::string kLongDir = std::string(120, 'a') + "/" + std::string(110, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeResolution,
    ::testing::Values(
        ResolutionCase{"throughALinkedDirectory",
                       kLinkedFiles,
                       {{"top/l", "{T}/deep/a"}},
                       std::nullopt,
                       "",
                       "top/main.xml",
                       true,
                       -1,
                       kLinkedOutline,
                       kLinkedOutput},
        ResolutionCase{"throughARelativeLink",
                       kLinkedFiles,
                       {{"top/l", "../deep/a"}},
                       std::nullopt,
                       "top",
                       "main.xml",
                       false,
                       -1,
                       kLinkedOutline,
                       kLinkedOutput},
        ResolutionCase{"relativeFtsDirFromEachIncluder",
                       kFallbackFiles,
                       {},
                       std::string("fts/"),
                       "",
                       "top/main.xml",
                       true,
                       0,
                       FallbackOutline("from sub", ""),
                       ""},
        ResolutionCase{"relativeFtsDirWithoutDirectoryChange",
                       kFallbackFiles,
                       {},
                       std::string("fts/"),
                       "top",
                       "main.xml",
                       false,
                       0,
                       FallbackOutline("from sub", ""),
                       ""},
        ResolutionCase{"absoluteFtsDir",
                       kFallbackFiles,
                       {},
                       std::string("{T}/abs/"),
                       "",
                       "top/main.xml",
                       true,
                       0,
                       FallbackOutline("absolute", " id=\"absolute\""),
                       ""},
        ResolutionCase{"absoluteHref",
                       {{"top/main.xml", "<db><include href=\"{T}/else/e.xml\"/></db>\n"},
                        {"else/e.xml", "<e><include href=\"f.xml\"/></e>\n"},
                        {"else/f.xml", "<f/>\n"}},
                       {},
                       std::nullopt,
                       "",
                       "top/main.xml",
                       true,
                       0,
                       "db\n"
                       "  include href=\"{T}/else/e.xml\"\n"
                       "  e href=\"{T}/else/e.xml\"\n"
                       "    include href=\"f.xml\"\n"
                       "    f href=\"f.xml\"\n",
                       ""},
        ResolutionCase{"resolvedNameOver259Characters",
                       {{"top/main.xml", "<db><include href=\"sub/b.xml\"/></db>\n"},
                        {"top/sub/b.xml", "<b><include href=\"" + kLongDir + "/x.xml\"/></b>\n"},
                        {"top/sub/" + kLongDir + "/x.xml", "<x/>\n"}},
                       {},
                       std::nullopt,
                       "",
                       "top/main.xml",
                       true,
                       -1,
                       "db\n"
                       "  include href=\"sub/b.xml\"\n"
                       "  b href=\"sub/b.xml\"\n"
                       "    include href=\"" +
                           kLongDir + "/x.xml\"\n",
                       UnableToLoad(kLongDir + "/x.xml", "{T}/top/sub/b.xml")},
        ResolutionCase{"directoryThatIsAFile",
                       {{"top/main.xml", "<db><include href=\"sub/b.xml\"/></db>\n"},
                        {"top/sub/b.xml", "<b><include href=\"b.xml/x.xml\"/></b>\n"}},
                       {},
                       std::nullopt,
                       "",
                       "top/main.xml",
                       true,
                       -1,
                       "db\n"
                       "  include href=\"sub/b.xml\"\n"
                       "  b href=\"sub/b.xml\"\n"
                       "    include href=\"b.xml/x.xml\"\n",
                       UnableToLoad("b.xml/x.xml", "{T}/top/sub/b.xml")}),
    [](const ::testing::TestParamInfo<ResolutionCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace loadtest

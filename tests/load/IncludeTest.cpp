// Databases spread over several files: include and instance elements, the
// grafted trees with the include element's attributes laid over them,
// includes that fail or give nothing, and include cycles.
#include <ostream>
#include <string>

#include "CaseName.h"
#include "LoadFixture.h"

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

} // namespace
} // namespace loadtest

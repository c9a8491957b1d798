// Which elements named include or instance are followed: one with an href
// (an empty one too) loads its file; one without is an ordinary element. The
// outer element's attributes go to the content a file stands for, past the
// include node of a file whose top element is itself an include element.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Capture.h"
#include "CaseName.h"
#include "Files.h"
#include "Library.h"
#include "Outline.h"

namespace {

namespace fs = std::filesystem;
using testsupport::operator<<;

struct IncludeCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files; // the first is loaded
    bool verbose;
    std::int32_t status;
    std::string outline;
    std::string printed; // DIR stands for the folder of the files
};

const IncludeCase kCases[] = {
    {"without_href_an_include_is_entered",
     {{"top.xml", "<top><include id=\"x\" a=\"1\"><sub id=\"s\"/></include><after/></top>"}},
     false,
     0,
     "top\n"
     "  include id=\"x\" a=\"1\"\n"
     "    sub id=\"s\"\n"
     "  after\n",
     ""},
    {"without_href_instances_merge_by_tag_and_id",
     {{"top.xml", "<top><instance id=\"a\" x=\"1\"/><instance id=\"a\" x=\"2\" y=\"3\"><p/>"
                  "</instance></top>"}},
     false,
     0,
     "top\n"
     "  instance id=\"a\" x=\"2\" y=\"3\"\n"
     "    p\n",
     ""},
    // The inner element's end tag must not close the outer, ordinary one.
    {"a_followed_instance_inside_one_without_href",
     {{"top.xml", "<top><instance name=\"A\"><instance href=\"leaf.xml\" id=\"l\"/><reg/>"
                  "</instance><after/></top>"},
      {"leaf.xml", "<leaf id=\"L\"/>"}},
     false,
     0,
     "top\n"
     "  instance name=\"A\"\n"
     "    instance href=\"leaf.xml\" id=\"l\"\n"
     "    leaf id=\"l\" href=\"leaf.xml\"\n"
     "    reg\n"
     "  after\n",
     ""},
    {"one_without_href_inside_a_followed_include",
     {{"top.xml", "<top><include href=\"leaf.xml\"><instance name=\"B\"><x/></instance>"
                  "</include><after/></top>"},
      {"leaf.xml", "<leaf id=\"L\"/>"}},
     false,
     0,
     "top\n"
     "  include href=\"leaf.xml\"\n"
     "  leaf id=\"L\" href=\"leaf.xml\"\n"
     "  instance name=\"B\"\n"
     "    x\n"
     "  after\n",
     ""},
    {"without_href_the_trace_is_an_ordinary_element",
     {{"top.xml", "<top><include id=\"x\"/></top>"}},
     true,
     0,
     "top\n"
     "  include id=\"x\"\n",
     "  Found element: top\n"
     "   Found element: include\n"
     " with id = x\n"
     "      Finishing: include\n"
     "     Set parent: top\n"
     "      Finishing: top\n"
     "     Set parent: DB_ROOT\n"},
    // An empty href names the default file of the including file's folder.
    {"an_empty_href_stays_an_include",
     {{"top.xml", "<top><include href=\"\"/><after/></top>"}, {"Default.xml", "<part id=\"d\"/>"}},
     false,
     0,
     "top\n"
     "  include href=\"\"\n"
     "  part id=\"d\" href=\"\"\n"
     "  after\n",
     ""},
    {"an_empty_href_without_a_default_file_fails",
     {{"top.xml", "<top><include href=\"\"/><after/></top>"}},
     false,
     -1,
     "top\n"
     "  include href=\"\"\n"
     "  after\n",
     "Error: Unable to load included file:  from DIR/top.xml\n"},
    // The included file is an include element whose file is missing: only
    // its include node comes back, and it keeps its own attributes.
    {"only_include_nodes_come_back",
     {{"top.xml", "<top><instance href=\"wrap.xml\" id=\"w\" k=\"v\"/><after/></top>"},
      {"wrap.xml", "<include href=\"missing.xml\" id=\"x\"/>"}},
     false,
     -1,
     "top\n"
     "  instance href=\"wrap.xml\" id=\"w\" k=\"v\"\n"
     "  include href=\"missing.xml\" id=\"x\"\n"
     "  after\n",
     "Error: Unable to load included file: missing.xml from DIR/wrap.xml\n"},
};

class IncludeElement : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeElement, IsFollowedOnlyWithAnHref) {
    const IncludeCase& c = GetParam();
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    for (const auto& [file, text] : c.files)
        testsupport::WriteFile(dir + "/" + file, text);
    auto& lib = testsupport::Library::Get();
    TargetDB* db = lib.CreateParserCPP();
    db->Reset();
    db->SetVerbose(c.verbose);
    std::int32_t status;
    std::string printed = testsupport::Captured(
        [&] { status = db->ParseFile((dir + "/" + c.files.front().first).c_str(), true); });
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.outline, testsupport::Outline(db));
    std::string expected = c.printed;
    for (std::size_t at; (at = expected.find("DIR")) != std::string::npos;)
        expected.replace(at, 3, dir);
    EXPECT_EQ(expected, printed);
    db->Reset();
    lib.DestroyParserCPP();
}

INSTANTIATE_TEST_SUITE_P(Cases, IncludeElement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IncludeCase>& info) {
                             return info.param.name;
                         });

} // namespace

// An include that cannot be loaded: -1, the include node and the rest of
// the including file stay.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "HostileRow.h"

namespace hostile {

namespace fs = std::filesystem;

std::vector<Row> IncludeFailureRows() {
    std::vector<Row> rows;

    auto failedInclude = [](const std::string& name, std::function<void(const std::string&)> make,
                            std::vector<std::string> output, bool asNobody = false) {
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
                    ExpectChildTags(db, DocElement(db), "include,after", c);
                    c.That(std::string(DocElement(db)->GetFirstChild()->GetAttributeValue(
                               "href")) == "target",
                           "include node lost its href");
                },
                {10, 256}};
        row.asNobody = asNobody;
        return row;
    };
    rows.push_back(failedInclude(
        "IncludeOfDirectory", [](const std::string& dir) { fs::create_directory(dir + "/target"); },
        {"in file {dir}/target"}));
    rows.push_back(
        failedInclude("IncludeOfMissingFile", [](const std::string&) {},
                      {"Error: Unable to load included file: target from {dir}/main.xml\n"}));
    rows.push_back(failedInclude(
        "IncludeOfUnreadableFile",
        [](const std::string& dir) {
            WriteFile(Path(dir, "target"), "<t/>\n");
            chmod(Path(dir, "target").c_str(), 0);
        },
        {"in file {dir}/target"}, true));
    rows.push_back(failedInclude("IncludeOfNonXmlFile",
                                 [](const std::string& dir) {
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
    rows.push_back(failedInclude(
        "IncludeOfDevZero",
        [](const std::string& dir) { fs::create_symlink("/dev/zero", Path(dir, "target")); },
        {"target"}));
    rows.push_back({"IncludeOfFileCutMidElement",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><include href=\"cut.xml\"/><after/></db>\n");
                        WriteFile(Path(dir, "cut.xml"), "<t><u id=\"1\">");
                        return Path(dir, "main.xml");
                    },
                    Expect::MinusOne,
                    {"Fatal Error: in file {dir}/cut.xml"},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        // The cut file's elements are grafted; what follows the
                        // include lands beside them, not inside them.
                        ExpectChildTags(db, DocElement(db), "include,t,after", c);
                        ExpectChildTags(db, DocElement(db)->FindChild("t", ""), "u", c);
                    },
                    {10, 256}});
    rows.push_back({"IncludeHref64KB",
                    [](const std::string& dir) {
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
    return rows;
}

} // namespace hostile

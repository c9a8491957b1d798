// An include that cannot be loaded: -1, the include node and the rest of
// the including file stay.
#include <sys/stat.h>

#include <string>

#include "HostileRow.h"

namespace hostile {

// Builds rows for includes that fail for reasons other than a cycle. A local helper turns each
// shared unloadable target into a row around the same main.xml, and three further rows are written
// out because they need other files or another tree. Throughout, the element after the include
// must still be a child of the top element, which shows that parsing of the including file went on
// after the failure.
std::vector<Row> IncludeFailureRows() {
    std::vector<Row> rows;

    // The lambda inside keeps its own copy of make, because the row is returned to the caller and
    // outlives this helper's parameters.
    auto failedInclude = [](const std::string& name, std::function<void(const std::string&)> make,
                            std::vector<std::string> output, bool asNobody = false) {
        Row row{name,
                [make](const std::string& dir) {
                    WriteFile(Path(dir, "main.xml"),
                              "<db><include href=\"target\"/><after id=\"a\"/></db>\n");
                    // Puts the target beside main.xml under the name that the href uses. For the
                    // missing file make does nothing, and the include then finds no such entry.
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
    for (const UnloadableTarget& target : UnloadableTargets())
        rows.push_back(failedInclude(target.name, target.make, target.output, target.asNobody));
    // Directories that cannot be entered, named by the top file and by an
    // included one: their files are not loaded, though they are there.
    Row lockedDirectory{
        "IncludeFromDirectoryThatCannotBeEntered",
        [](const std::string& dir) {
            WriteFile(Path(dir, "main.xml"), "<db><include href=\"locked/y.xml\"/>"
                                             "<include href=\"sub/b.xml\"/><after/></db>\n");
            WriteFile(Path(dir, "sub/b.xml"), "<b><include href=\"locked/x.xml\"/><inb/></b>\n");
            // The files must be written while their directories can still be entered. With the two
            // chmod calls first, a user without root rights could not create them.
            WriteFile(Path(dir, "locked/y.xml"), "<y/>\n");
            WriteFile(Path(dir, "sub/locked/x.xml"), "<x/>\n");
            chmod(Path(dir, "locked").c_str(), 0);
            chmod(Path(dir, "sub/locked").c_str(), 0);
            return Path(dir, "main.xml");
        },
        Expect::MinusOne,
        {"Error: Unable to load included file: locked/y.xml from {dir}/main.xml\n",
         "Error: Unable to load included file: locked/x.xml from {dir}/sub/b.xml\n"},
        [](TargetDB* db, const std::string&, Checks& c) {
            // The first include fails and leaves just its node. The second loads sub/b.xml, so b
            // follows it, and the failure inside b costs only x: b keeps its include node and inb.
            ExpectChildTags(db, DocElement(db), "include,include,b,after", c);
            ExpectChildTags(db, DocElement(db)->FindChild("b", ""), "include,inb", c);
        },
        {10, 256}};
    // Root passes through a directory of mode 0, so with root rights both files would load and the
    // expected errors would not appear.
    lockedDirectory.asNobody = true;
    rows.push_back(lockedDirectory);
    rows.push_back({"IncludeOfFileCutMidElement",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><include href=\"cut.xml\"/><after/></db>\n");
                        // Ends with both t and u still open, so the parser has elements to close
                        // when it returns to main.xml. Without that, after would end up inside u.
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
                        // A name of 65536 characters is far beyond what the system accepts as a
                        // path, so it cannot be opened. The expected text holds only the first
                        // eight of them.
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

// Include cycles end with -1 and a report; the tree keeps everything else.
#include <string>

#include "HostileRow.h"

namespace hostile {

// Builds rows in which files include each other. Each row writes its files into the given
// directory, returns the path of the one to load, and gives the expected result, report text and a
// check of the tree. The checks rest on one layout: a grafted element follows its include node as
// a sibling, so a refused include shows as an include node with no graft beside it. The last row
// has no cycle and guards against a check that refuses too much.
std::vector<Row> IncludeCycleRows() {
    std::vector<Row> rows;

    rows.push_back(
        {"IncludeCycleSelf",
         [](const std::string& dir) {
             WriteFile(Path(dir, "main.xml"), "<db><include href=\"main.xml\"/><after/></db>\n");
             return Path(dir, "main.xml");
         },
         Expect::MinusOne,
         {"Error: Recursive include of file: main.xml from {dir}/main.xml\n"},
         [](TargetDB* db, const std::string&, Checks& c) {
             // A second db between include and after would mean that the file was grafted into
             // itself once before the cycle was noticed.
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
             // The include of b.xml succeeds, so b is grafted. Only the include inside b, which
             // leads back to main.xml, is refused, and the report therefore names b.xml as the
             // including file.
             ExpectChildTags(db, DocElement(db), "include,b,after", c);
             DBNode* b = DocElement(db)->FindChild("b", "");
             ExpectChildTags(db, b, "include,inb", c);
         },
         {10, 256}});
    rows.push_back({"IncludeCycleThroughInstance",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><instance href=\"sub/b.xml\" id=\"b1\"/><after/></db>\n");
                        // The href is relative to sub/, so main.xml is reached here under another
                        // spelling than at the start. The cycle must still be found, while the
                        // report repeats the href as written.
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
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><include href=\"c.xml\" id=\"1\"/>"
                                  "<include href=\"c.xml\" id=\"2\"/></db>\n");
                        WriteFile(Path(dir, "c.xml"), "<c><leaf/></c>\n");
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        // c.xml is finished before its second include begins, so it is never open
                        // inside itself. Both grafts must be there, each behind its own include
                        // node.
                        ExpectChildTags(db, DocElement(db), "include,c,include,c", c);
                    },
                    {10, 256}});
    return rows;
}

} // namespace hostile

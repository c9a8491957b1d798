// A document cut short, then a good one on the same object: the second
// starts again at the root.
#include <string>

#include "HostileRow.h"

namespace hostile {

// Builds one row that parses two files in turn with the same parser object, to show that elements
// left open by the first do not become parents of the second.
std::vector<Row> RecoveryRows() {
    std::vector<Row> rows;

    Row cut{"CutDocumentThenGoodOne",
            [](const std::string& dir) {
                WriteFile(Path(dir, "cut.xml"), "<db><a id=\"1\"><b>");
                WriteFile(Path(dir, "good.xml"), "<good id=\"g\"><x/></good>\n");
                return Path(dir, "good.xml");
            },
            Expect::Zero,
            {"Fatal Error: in file {dir}/cut.xml"},
            [](TargetDB* db, const std::string&, Checks& c) {
                // The cut db stays in the tree, and good stands beside it. Had parsing resumed
                // where the first file stopped, good would be below b.
                ExpectChildTags(db, db->GetRoot(), "db,good", c);
                ExpectChildTags(db, db->GetRoot()->FindChild("good", "g"), "x", c);
            },
            {10, 256}};
    // Returns only the second result. The first is checked here and must be above zero, unlike the
    // -1 of a failed include.
    cut.run = [](TargetDB* db, const std::string& dir, Checks& c) {
        int first = db->ParseFile(Path(dir, "cut.xml").c_str(), true);
        c.That(first > 0, "the cut document gave " + std::to_string(first));
        return db->ParseFile(Path(dir, "good.xml").c_str(), true);
    };
    rows.push_back(cut);
    return rows;
}

} // namespace hostile

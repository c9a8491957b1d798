// Entity expansion: the parser's expansion limit must stop these quickly.
#include <string>

#include "HostileRow.h"

namespace hostile {
namespace {

// Each of the nine levels holds ten references to the level below, so lol1 stands for 10 copies of
// "lol" and lol9 for 10^9 copies, or 3*10^9 characters, from a document of under a thousand bytes.
std::string BillionLaughs(bool inAttribute) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n  <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        // The lowest level refers to the plain "lol" entity, which has no number; level 2 refers
        // to lol1, and so on.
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

} // namespace

std::vector<Row> EntityRows() {
    std::vector<Row> rows;

    // There is no tree check: what counts is an error that names the file, reached within 10
    // seconds and 256 MB.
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
    return rows;
}

} // namespace hostile

// A top file that is missing, unreadable, empty, not XML or not a regular
// file: the same failures as for an included file.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "HostileRow.h"

namespace hostile {

namespace fs = std::filesystem;

// The rows put different things at the same name, main.xml, and differ in the status they expect:
// MinusTwo for a missing file, NonZero for a FIFO and Positive for the other four.
std::vector<Row> TopFileRows() {
    std::vector<Row> rows;

    rows.push_back({"TopIsDirectory",
                    [](const std::string& dir) {
                        fs::create_directory(Path(dir, "main.xml"));
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"in file {dir}/main.xml"},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        c.That(IsNull(db, DocElement(db)), "a directory gave a tree");
                    },
                    {10, 256}});
    // Nothing is created here; the builder only returns the name. Without a check function, the
    // row states nothing about the tree.
    rows.push_back({"TopIsMissing",
                    [](const std::string& dir) { return Path(dir, "main.xml"); },
                    Expect::MinusTwo,
                    {},
                    nullptr,
                    {10, 256}});
    // A named variable, unlike the other rows, because a field is set on it before it is added.
    Row unreadable{"TopIsUnreadable",
                   [](const std::string& dir) {
                       // The content is well-formed, so only the permissions can make this load
                       // fail.
                       WriteFile(Path(dir, "main.xml"), "<db/>\n");
                       chmod(Path(dir, "main.xml").c_str(), 0);
                       return Path(dir, "main.xml");
                   },
                   Expect::Positive,
                   {"in file {dir}/main.xml"},
                   [](TargetDB* db, const std::string&, Checks& c) {
                       c.That(IsNull(db, DocElement(db)), "an unreadable file gave a tree");
                   },
                   {10, 256}};
    // Mode 0 does not stop root from reading a file, so the row would not test anything if it ran
    // as root.
    unreadable.asNobody = true;
    rows.push_back(unreadable);
    rows.push_back({"TopIsNotXml",
                    [](const std::string& dir) {
                        std::string junk;
                        // 7919 is odd, so the low byte takes all 256 values in every 256 steps,
                        // beginning 0x00, 0xEF, 0xDE. The junk is the same on each run, and its
                        // first byte, zero, is not allowed in XML.
                        for (int i = 0; i < 4096; ++i)
                            junk += static_cast<char>((i * 7919) & 0xff);
                        WriteFile(Path(dir, "main.xml"), junk);
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"Fatal Error: in file {dir}/main.xml"},
                    nullptr,
                    {10, 256}});
    rows.push_back({"TopIsFifo",
                    [](const std::string& dir) {
                        // Nothing ever writes to this FIFO, so a plain blocking open for reading
                        // would wait forever instead of failing.
                        mkfifo(Path(dir, "main.xml").c_str(), 0644);
                        return Path(dir, "main.xml");
                    },
                    // A FIFO is not a database file: the name resolves to nothing.
                    Expect::NonZero,
                    {},
                    nullptr,
                    {10, 256}});
    rows.push_back({"TopIsEmpty",
                    [](const std::string& dir) {
                        // The file exists and can be read but has no bytes, so it lacks the root
                        // element that XML requires. That sets it apart from the missing file,
                        // which expects MinusTwo.
                        WriteFile(Path(dir, "main.xml"), "");
                        return Path(dir, "main.xml");
                    },
                    Expect::Positive,
                    {"in file {dir}/main.xml"},
                    nullptr,
                    {10, 256}});
    return rows;
}

} // namespace hostile

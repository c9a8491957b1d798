/*
 * Builds one unified diff per placed file and joins them in the same order, shortening names below
 * the current directory.
 */
#include "database/EditDiff.h"

#include "platform/Platform.h"
#include "source/UnifiedDiff.h"

namespace targetdb {

std::string ShownFileName(const std::string& name) {
    char buf[4096];
    if (!platform::GetCwd(buf, sizeof buf))
        return name;
    const std::string cwd = buf;
    // The slash check keeps whole directory names: with cwd "/a", "/a/b.xml" becomes "b.xml" but
    // "/ab/c.xml" stays.
    if (cwd != "/" && name.size() > cwd.size() + 1 && name.compare(0, cwd.size(), cwd) == 0 &&
        name[cwd.size()] == '/')
        return name.substr(cwd.size() + 1);
    return name;
}

EditDiffs MakeEditDiffs(const std::vector<PlacedFile>& files) {
    EditDiffs diffs;
    for (const PlacedFile& f : files) {
        diffs.files.push_back(source::UnifiedDiff(ShownFileName(f.name), f.oldText, f.newText));
        diffs.all += diffs.files.back();
    }
    return diffs;
}

} // namespace targetdb

/*
 * Keeps texts under resolved file names and finds them again by name first, then by device and
 * inode. Put stores under the name LoadedName gives, and Find falls back to that same resolution,
 * so different spellings of one file meet at one key. byName_ maps the key to an index in
 * entries_, so the two are filled and emptied together.
 */
#include "platform/FileTexts.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace targetdb {

namespace {

constexpr std::size_t kNameRoom = PATH_MAX + 1;

} // namespace

std::string LoadedName(const char* name) {
    std::string absolute;
    if (name[0] != '/') {
        char cwd[kNameRoom];
        if (platform::GetCwd(cwd, sizeof cwd)) {
            absolute = cwd;
            if (absolute.empty() || absolute.back() != '/')
                absolute.push_back('/');
        }
    }
    absolute.append(name);
    std::size_t slash = absolute.rfind('/');
    if (slash == std::string::npos)
        return absolute;
    // Just the directory is resolved, so a last part that is itself a link keeps its name: with /a
    // a link to /b, /a/x.xml becomes /b/x.xml.
    std::string dir = absolute.substr(0, slash + 1);
    char entered[kNameRoom];
    if (!platform::DirectoryAsEntered(dir.c_str(), entered, sizeof entered))
        return absolute;
    std::string result = entered;
    if (result.empty() || result.back() != '/')
        result.push_back('/');
    result.append(absolute, slash + 1, std::string::npos);
    return result;
}

void FileTexts::Put(std::string name, std::string text) {
    std::string key = LoadedName(name.c_str());
    auto it = byName_.find(key);
    if (it != byName_.end()) {
        entries_[it->second].text = std::move(text);
        return;
    }
    Entry entry;
    entry.name = key;
    entry.text = std::move(text);
    entry.onDisk = platform::GetFileId(key.c_str(), entry.id);
    if (!entry.onDisk) {
        // The index plus one keeps these ids distinct: a first entry not on disk gets inode 1, a
        // third gets 3.
        entry.id.device = UINT64_MAX;
        entry.id.inode = entries_.size() + 1;
    }
    byName_.emplace(std::move(key), entries_.size());
    entries_.push_back(std::move(entry));
}

void FileTexts::Clear() {
    entries_.clear();
    byName_.clear();
}

FileTexts::Hit FileTexts::Find(const char* path) const {
    if (entries_.empty() || path == nullptr || *path == '\0')
        return Hit{nullptr, {}};
    auto it = byName_.find(path);
    if (it == byName_.end())
        it = byName_.find(LoadedName(path));
    if (it != byName_.end()) {
        // The hit points into entries_, so a later Put or Clear may leave it dangling.
        const Entry& e = entries_[it->second];
        return Hit{&e.text, e.id};
    }
    // Another name of a file that a text stands for.
    platform::FileId id;
    if (platform::GetFileId(path, id))
        for (const Entry& e : entries_)
            if (e.onDisk && e.id == id)
                return Hit{&e.text, e.id};
    return Hit{nullptr, {}};
}

} // namespace targetdb

// Turning a loosely given database file name into the absolute path of an
// existing file: a missing file name means Default.xml, and a bare name that
// is not in the current directory is looked for under $FTS_DIR/targetDB/.
// A name or path longer than kMaxTextLength characters resolves to nothing rather
// than to a cut path that could name another file.

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "database/CTargetDB.h"
#include "database/ComposeName.h"
#include "platform/FileTexts.h"
#include "platform/Platform.h"
#include "util/TextField.h"
#include "util/uPathSplitter.h"

using targetdb::ComposedName;
using targetdb::ComposeName;
using targetdb::EndWithSlash;
using targetdb::kMaxTextLength;
using targetdb::kTextFieldSize;
namespace platform = targetdb::platform;

static_assert(kMaxTextLength == TARGETDB_TEXT_LIMIT, "the public text limit is the fields' width");

namespace {

// The folder under $FTS_DIR where bare names are looked for.
constexpr char kFallbackSubdir[] = "targetDB/";

// Writes `parts` into `dest` as MakePath composes them; false when they
// come to more than kMaxTextLength characters, with `dest` holding the parts
// before the one that did not fit, so that it is a text either way. The
// parts come from SplitParts (a drive ends in ":", a directory in a
// separator, an extension begins with ".") or are the default file name and
// the fallback directory, which need no separator either.
bool Join(char (&dest)[kTextFieldSize], std::initializer_list<std::string_view> parts) {
    std::size_t used = 0;
    for (std::string_view part : parts) {
        if (used + part.size() > kMaxTextLength) {
            dest[used] = '\0';
            return false;
        }
        if (part.empty())
            continue; // an empty part may have no text at all
        std::memcpy(dest + used, part.data(), part.size());
        used += part.size();
    }
    dest[used] = '\0';
    return true;
}

// Whether `name` exists in the directory `base` (null: the current one), on
// disk or as a text of `texts`.
bool ExistsFrom(const char* base, const char* name, const targetdb::FileTexts* texts) {
    if (base == nullptr)
        return targetdb::FileExists(name, texts);
    char path[2 * kTextFieldSize];
    std::size_t baseLength = std::strlen(base);
    std::size_t nameLength = std::strlen(name);
    if (baseLength + nameLength >= sizeof path)
        return false;
    std::memcpy(path, base, baseLength);
    std::memcpy(path + baseLength, name, nameLength + 1);
    return targetdb::FileExists(path, texts);
}

} // namespace

namespace targetdb {

bool EndWithSlash(char (&dirBuf)[kTextFieldSize]) {
    std::size_t len = std::strlen(dirBuf);
    if (len == 0 || dirBuf[len - 1] != '/') {
        if (len + 1 > kMaxTextLength)
            return false;
        dirBuf[len] = '/';
        dirBuf[len + 1] = '\0';
    }
    return true;
}

bool FileExists(const char* path, const FileTexts* texts) {
    return (texts != nullptr && texts->Has(path)) || platform::FileExists(path);
}

bool ComposeName(const char* name, const char* base, ComposedName& out, const FileTexts* texts) {
    out.text[0] = '\0';
    out.directoryLength = 0;
    Quorvel::PathParts parts;
    if (name != nullptr) {
        parts = Quorvel::SplitParts(name);
        if (!parts.Fit())
            return false;
    }
    std::string_view fname = parts.fname;
    std::string_view ext = parts.ext;
    if (fname.empty()) {
        fname = "Default";
        ext = ".xml";
    }

    std::string_view dir = parts.dir;
    char fallback[kTextFieldSize];
    if (dir.empty()) {
        if (!Join(out.text, {parts.drive, fname, ext}))
            return false;
        if (!ExistsFrom(base, out.text, texts)) {
            const char* ftsDir = platform::GetEnv("FTS_DIR");
            if (ftsDir != nullptr) {
                if (std::strlen(ftsDir) + sizeof kFallbackSubdir - 1 > kMaxTextLength)
                    return false;
                std::strcpy(fallback, ftsDir);
                std::strcat(fallback, kFallbackSubdir);
                dir = fallback;
            }
        }
    }
    if (!Join(out.text, {parts.drive, dir, fname, ext}))
        return false;
    out.directoryLength = parts.drive.size() + dir.size();
    return true;
}

} // namespace targetdb

const char* CTargetDB::ResolveFileName(const char* name) {
    ComposedName composed;
    bool ok = ComposeName(name, nullptr, composed, fileTexts.get());
    std::strcpy(resolvedPath, composed.text);
    if (!ok)
        return nullptr;

    // The directory as the system reports it, ending in one "/": found
    // without entering it, so that the current directory of the process,
    // which other threads may be using, never changes.
    char dirBuf[kTextFieldSize];
    std::memcpy(dirBuf, composed.text, composed.directoryLength);
    dirBuf[composed.directoryLength] = '\0';
    bool found = dirBuf[0] != '\0' ? platform::DirectoryAsEntered(dirBuf, dirBuf, sizeof dirBuf)
                                   : platform::GetCwd(dirBuf, sizeof dirBuf);
    if (!found || !EndWithSlash(dirBuf))
        return nullptr;

    if (!Join(resolvedPath, {dirBuf, composed.File()}))
        return nullptr;
    // Tested by its absolute name, under which a text in memory stands.
    if (!targetdb::FileExists(resolvedPath, fileTexts.get()))
        return nullptr;
    return resolvedPath;
}

const char* CTargetDB::GetFallbackDirectory() {
    const char* ftsDir = platform::GetEnv("FTS_DIR");
    if (ftsDir == nullptr)
        return nullptr;
    fallbackDirectory.assign(ftsDir).append(kFallbackSubdir);
    return fallbackDirectory.c_str();
}

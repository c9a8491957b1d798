// Turning a loosely given database file name into the absolute path of an
// existing file: a missing file name means Default.xml, and a bare name that
// is not in the current directory is looked for under $FTS_DIR/targetDB/.
// A name or path longer than kMaxTextLength characters resolves to nothing rather
// than to a cut path that could name another file.

#include <cstring>

#include "database/CTargetDB.h"
#include "platform/Platform.h"
#include "util/DirectoryOf.h"
#include "util/TextField.h"
#include "util/uPathSplitter.h"

namespace {

// Returns to the saved directory when it goes out of scope.
class DirectoryGuard {
public:
    explicit DirectoryGuard(const char* saved) : saved_(saved) {}
    ~DirectoryGuard() {
        if (active_)
            platform::ChDir(saved_);
    }
    void Arm() { active_ = true; }
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;

private:
    const char* saved_;
    bool active_ = false;
};

// Steps shared by both resolutions: the parts of `name` in `path`, with the
// default file name and the fallback directory, composed into `composed`.
bool ComposeName(const char* name, Quorvel::uPathSplitter& path, char (&composed)[kTextFieldSize]) {
    path.SplitPath(name);
    if (path.Overflowed())
        return false;
    if (path.GetFname()[0] == '\0') {
        path.SetFname("Default");
        path.SetExt(".xml");
    }

    if (path.GetDir()[0] == '\0') {
        path.MakePath(composed, sizeof composed);
        composed[sizeof composed - 1] = '\0';
        if (path.Overflowed())
            return false;
        if (!platform::FileExists(composed)) {
            const char* ftsDir = platform::GetEnv("FTS_DIR");
            if (ftsDir != nullptr) {
                static const char kSubdir[] = "targetDB/";
                if (std::strlen(ftsDir) + sizeof kSubdir - 1 > kMaxTextLength)
                    return false;
                char fallback[kTextFieldSize] = {0};
                std::strcpy(fallback, ftsDir);
                std::strcat(fallback, kSubdir);
                path.SetDir(fallback);
                if (path.Overflowed())
                    return false;
            }
        }
    }

    path.MakePath(composed, sizeof composed);
    composed[sizeof composed - 1] = '\0';
    return !path.Overflowed();
}

// `dirBuf`, read from the system, made to end in one "/"; false when that
// does not fit.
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

} // namespace

const char* CTargetDB::ResolveFileName(const char* name) {
    Quorvel::uPathSplitter path;
    if (!ComposeName(name, path, resolvedPath))
        return nullptr;

    char savedDir[kTextFieldSize];
    if (!platform::GetCwd(savedDir, sizeof savedDir))
        return nullptr;

    char dirBuf[kTextFieldSize];
    DirectoryOf(resolvedPath, dirBuf);
    {
        DirectoryGuard back(savedDir);
        if (dirBuf[0] != '\0') {
            if (!platform::ChDir(dirBuf))
                return nullptr;
            back.Arm();
        }
        if (!platform::GetCwd(dirBuf, sizeof dirBuf))
            return nullptr;
        // The directory as the system reports it, ending in one "/".
        if (!EndWithSlash(dirBuf))
            return nullptr;
        Quorvel::uPathSplitter dir(dirBuf);
        if (dir.Overflowed())
            return nullptr;
        path.SetDrive(dir.GetDrive());
        path.SetDir(dir.GetDir());
    }

    if (!platform::FileExists(resolvedPath))
        return nullptr;
    path.MakePath(resolvedPath, sizeof resolvedPath);
    if (path.Overflowed())
        return nullptr;
    return resolvedPath;
}

// ResolveFileName for the include processing, which knows the current
// directory and parses the file from its own directory next: the same steps
// and the same result, but the directory is entered only once, to be left
// by the caller after the parse, and the file is tested from there.
const char* CTargetDB::ResolveInclude(const char* name, const char* cwd, IncludeTarget& target) {
    target.entered = false;
    target.stamped = false;
    Quorvel::uPathSplitter path;
    if (!ComposeName(name, path, resolvedPath))
        return nullptr;

    // The drive and directory of the composed name, as DirectoryOf would
    // split them off it again.
    char dirBuf[kTextFieldSize];
    {
        Quorvel::uPathSplitter dirPart(path);
        dirPart.SetFname(nullptr);
        dirPart.SetExt(nullptr);
        dirPart.MakePath(dirBuf, sizeof dirBuf);
        dirBuf[sizeof dirBuf - 1] = '\0';
    }
    if (dirBuf[0] != '\0') {
        if (!platform::ChDir(dirBuf))
            return nullptr;
        target.entered = true;
        if (!platform::GetCwd(dirBuf, sizeof dirBuf))
            return nullptr;
    } else {
        std::strcpy(dirBuf, cwd);
    }
    if (!EndWithSlash(dirBuf))
        return nullptr;
    Quorvel::uPathSplitter dir(dirBuf);
    if (dir.Overflowed())
        return nullptr;
    std::strcpy(target.directory, dirBuf);

    // From the file's own directory the file is its bare name: its file
    // name and extension, which the resolved name ends in too.
    Quorvel::uPathSplitter filePart(path);
    filePart.SetDrive(nullptr);
    filePart.SetDir(nullptr);
    filePart.MakePath(target.bareName, sizeof target.bareName);
    target.bareName[sizeof target.bareName - 1] = '\0';
    if (!platform::FileExists(target.bareName, &target.stamp))
        return nullptr;
    target.stamped = true;
    path.SetDrive(dir.GetDrive());
    path.SetDir(dir.GetDir());
    path.MakePath(resolvedPath, sizeof resolvedPath);
    if (path.Overflowed())
        return nullptr;
    return resolvedPath;
}

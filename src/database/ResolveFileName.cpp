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

} // namespace

const char* CTargetDB::ResolveFileName(const char* name) {
    Quorvel::uPathSplitter path(name);
    if (path.Overflowed())
        return nullptr;
    if (path.GetFname()[0] == '\0') {
        path.SetFname("Default");
        path.SetExt(".xml");
    }

    if (path.GetDir()[0] == '\0') {
        path.MakePath(resolvedPath, sizeof resolvedPath);
        resolvedPath[sizeof resolvedPath - 1] = '\0';
        if (path.Overflowed())
            return nullptr;
        if (!platform::FileExists(resolvedPath)) {
            const char* ftsDir = platform::GetEnv("FTS_DIR");
            if (ftsDir != nullptr) {
                static const char kSubdir[] = "targetDB/";
                if (std::strlen(ftsDir) + sizeof kSubdir - 1 > kMaxTextLength)
                    return nullptr;
                char fallback[kTextFieldSize] = {0};
                std::strcpy(fallback, ftsDir);
                std::strcat(fallback, kSubdir);
                path.SetDir(fallback);
                if (path.Overflowed())
                    return nullptr;
            }
        }
    }

    path.MakePath(resolvedPath, sizeof resolvedPath);
    resolvedPath[sizeof resolvedPath - 1] = '\0';
    if (path.Overflowed())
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
        std::size_t len = std::strlen(dirBuf);
        // The directory as the system reports it, ending in one "/".
        if (len == 0 || dirBuf[len - 1] != '/') {
            if (len + 1 > kMaxTextLength)
                return nullptr;
            dirBuf[len] = '/';
            dirBuf[len + 1] = '\0';
        }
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

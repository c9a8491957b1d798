#ifndef TARGETDB_UTIL_UPATHSPLITTER_H
#define TARGETDB_UTIL_UPATHSPLITTER_H

#include <cstdint>
#include <string>
#include <string_view>

#include "util/TextField.h"

namespace Quorvel {

// The four parts of a path, as uPathSplitter::SplitPath takes it apart, as views into the
// path (nothing is copied, nothing is cut to the fields' widths).
struct PathParts {
    std::string_view drive;
    std::string_view dir;
    std::string_view fname;
    std::string_view ext;
    // Whether every part fits its field in a uPathSplitter, as SplitPath needs.
    bool Fit() const;
};
PathParts SplitParts(std::string_view path);

// A path taken apart into drive, directory, file name and extension, in the Windows form
// ("D:\data\board.xml" is "D:", "\data\", "board", ".xml"). Both '/' and '\' separate
// directories, on every platform. The parts live in fixed fields inside the object; a part
// that was cleared is zero in every byte.
class uPathSplitter {
public:
    uPathSplitter();
    explicit uPathSplitter(const char* path);
    virtual ~uPathSplitter();

    // Splits a path into the four parts; a null path clears all four. A part that does not
    // fit its field is cleared and the loss is remembered until the next split, so that
    // MakePath never yields a path with a part missing.
    void SplitPath(const char* path);

    // Composes the parts into a working buffer of kTextFieldSize bytes and copies it into dest with
    // the rule of strncpy: exactly len bytes are written, zero-filled behind the path, and
    // unterminated when the path has len characters or more. When a part was lost or the
    // composed path does not fit kMaxTextLength characters, dest gets len zero bytes instead.
    void MakePath(char* dest, std::int32_t len);

    char* GetDrive();
    char* GetDir();
    char* GetFname();
    char* GetExt();

    // File name followed by extension; valid until the next call or the object's end.
    const char* GetFnameExt();

    // A null value clears the part. A value too long for the part (more than 2 characters
    // for the drive, kMaxTextLength for the others) is refused: the part is cleared and counts as
    // lost.
    void SetDrive(const char* v);
    void SetDir(const char* v);
    void SetFname(const char* v);
    void SetExt(const char* v);

    // True when the last MakePath wrote zero bytes instead of a path, or when a part has
    // been lost since the last SplitPath.
    bool Overflowed() const;

private:
    char drive[3];
    char dir[targetdb::kTextFieldSize];
    char fname[targetdb::kTextFieldSize];
    char ext[targetdb::kTextFieldSize];
    std::string fnameExt;
    bool overflow_;
    bool partLost_;
};

} // namespace Quorvel

#endif

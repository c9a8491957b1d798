/*
 * Takes a path apart into four fixed-width fields and joins them again, refusing to cut anything
 * short. Splitting first finds the parts as views, then stores each through one helper that clears
 * a field rather than truncate its value. Two flags carry failures forward: one for a part lost
 * while storing, which blocks composing until the next split, and one for the outcome of the last
 * composition. The setters use the same storing helper, so they follow the same width rule.
 */
#include "util/uPathSplitter.h"

#include <cstddef>
#include <cstring>

using targetdb::kTextFieldSize;

namespace Quorvel {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Stores value into a field of the given width, or clears the field and returns false when
// the value does not fit. Safe when value points into the field itself.
bool StorePart(char* field, std::size_t width, const char* value, std::size_t length) {
    if (value == nullptr) {
        std::memset(field, 0, width);
        return true;
    }
    // The extra one is the terminator: the drive field of 3 bytes takes "D:" but not "D:x".
    if (length + 1 > width) {
        std::memset(field, 0, width);
        return false;
    }
    // The regions may overlap, as when a setter is given a pointer into its own field, so the move
    // must come before the zero fill.
    std::memmove(field, value, length);
    std::memset(field + length, 0, width - length);
    return true;
}

// Appends text to the working buffer while it fits; returns false once it does not.
bool Append(char* buffer, std::size_t& used, const char* text, std::size_t length) {
    if (used + length + 1 > kTextFieldSize) {
        return false;
    }
    std::memcpy(buffer + used, text, length);
    used += length;
    return true;
}

} // namespace

// Only the last period behind the last separator starts the extension: "D:\a.b\c.tar.gz" gives
// "D:", "\a.b\", "c.tar" and ".gz". A name such as ".profile" is all extension with an empty file
// name, and without a period the extension is empty.
PathParts SplitParts(std::string_view p) {
    const std::size_t n = p.size();
    std::size_t driveEnd = (n >= 2 && p[1] == ':') ? 2 : 0;
    std::size_t dirEnd = driveEnd; // one past the last separator
    for (std::size_t i = driveEnd; i < n; ++i) {
        if (IsSeparator(p[i])) {
            dirEnd = i + 1;
        }
    }
    std::size_t extBegin = n; // the last period behind the directory
    for (std::size_t i = dirEnd; i < n; ++i) {
        if (p[i] == '.') {
            extBegin = i;
        }
    }
    return PathParts{p.substr(0, driveEnd), p.substr(driveEnd, dirEnd - driveEnd),
                     p.substr(dirEnd, extBegin - dirEnd), p.substr(extBegin)};
}

bool PathParts::Fit() const {
    // These limits must agree with the widths StorePart checks, which leave one byte for the
    // terminator.
    return drive.size() < 3 && dir.size() < kTextFieldSize && fname.size() < kTextFieldSize &&
           ext.size() < kTextFieldSize;
}

uPathSplitter::uPathSplitter()
    : drive{}, dir{}, fname{}, ext{}, overflow_(false), partLost_(false) {}

uPathSplitter::uPathSplitter(const char* path) : uPathSplitter() {
    SplitPath(path);
}

uPathSplitter::~uPathSplitter() = default;

void uPathSplitter::SplitPath(const char* path) {
    overflow_ = false;
    partLost_ = false;
    if (path == nullptr) {
        std::memset(drive, 0, sizeof drive);
        std::memset(dir, 0, sizeof dir);
        std::memset(fname, 0, sizeof fname);
        std::memset(ext, 0, sizeof ext);
        return;
    }
    // Work on a copy: the path may point into one of the fields being overwritten.
    // Paths that fit the fields are copied on the stack.
    const std::size_t n = std::strlen(path);
    char small[4 * kTextFieldSize];
    std::string large;
    const char* p = small;
    // Strictly less, so that the terminator also fits; up to 1039 characters stay on the stack.
    if (n < sizeof small) {
        std::memcpy(small, path, n + 1);
    } else {
        large.assign(path, n);
        p = large.c_str();
    }

    const PathParts parts = SplitParts(std::string_view(p, n));
    bool ok = StorePart(drive, sizeof drive, parts.drive.data(), parts.drive.size());
    // StorePart stands left of && so that it runs even after an earlier part failed; otherwise the
    // field would keep text from the previous path.
    ok = StorePart(dir, sizeof dir, parts.dir.data(), parts.dir.size()) && ok;
    ok = StorePart(fname, sizeof fname, parts.fname.data(), parts.fname.size()) && ok;
    ok = StorePart(ext, sizeof ext, parts.ext.data(), parts.ext.size()) && ok;
    partLost_ = !ok;
}

void uPathSplitter::MakePath(char* dest, std::int32_t len) {
    char work[kTextFieldSize] = {};
    std::size_t used = 0;
    bool fits = !partLost_;

    const std::size_t driveLen = std::strlen(drive);
    if (fits && driveLen > 0) {
        fits = Append(work, used, drive, driveLen);
        // Parts set by hand may lack their punctuation, which is supplied here and below: "D",
        // "data", "board" and "xml" compose to "D:data\board.xml".
        if (fits && drive[driveLen - 1] != ':') {
            fits = Append(work, used, ":", 1);
        }
    }
    const std::size_t dirLen = std::strlen(dir);
    if (fits && dirLen > 0) {
        fits = Append(work, used, dir, dirLen);
        if (fits && !IsSeparator(dir[dirLen - 1])) {
            fits = Append(work, used, "\\", 1);
        }
    }
    if (fits) {
        fits = Append(work, used, fname, std::strlen(fname));
    }
    const std::size_t extLen = std::strlen(ext);
    if (fits && extLen > 0) {
        if (ext[0] != '.') {
            fits = Append(work, used, ".", 1);
        }
        fits = fits && Append(work, used, ext, extLen);
    }
    // Set before dest is looked at, so a call with a null dest still updates what Overflowed
    // reports.
    overflow_ = !fits;
    if (overflow_) {
        // Drops the parts already appended, so the copy below writes only zero bytes.
        std::memset(work, 0, sizeof work);
    }
    if (dest == nullptr || len <= 0) {
        return;
    }
    // strncpy: copies up to the terminator, then pads with zero bytes up to len.
    std::strncpy(dest, work, static_cast<std::size_t>(len));
}

char* uPathSplitter::GetDrive() {
    return drive;
}
char* uPathSplitter::GetDir() {
    return dir;
}
char* uPathSplitter::GetFname() {
    return fname;
}
char* uPathSplitter::GetExt() {
    return ext;
}

const char* uPathSplitter::GetFnameExt() {
    // Rebuilt from the fields on each call, so changes made through the setters or the returned
    // field pointers show up.
    fnameExt.clear();
    fnameExt.append(fname);
    fnameExt.append(ext);
    return fnameExt.c_str();
}

void uPathSplitter::SetDrive(const char* v) {
    // A null value reaches StorePart with length 0 and counts as a successful clear. A later value
    // that fits does not reset partLost_; only SplitPath does.
    if (!StorePart(drive, sizeof drive, v, v ? std::strlen(v) : 0)) {
        partLost_ = true;
    }
}

void uPathSplitter::SetDir(const char* v) {
    if (!StorePart(dir, sizeof dir, v, v ? std::strlen(v) : 0)) {
        partLost_ = true;
    }
}

void uPathSplitter::SetFname(const char* v) {
    if (!StorePart(fname, sizeof fname, v, v ? std::strlen(v) : 0)) {
        partLost_ = true;
    }
}

void uPathSplitter::SetExt(const char* v) {
    if (!StorePart(ext, sizeof ext, v, v ? std::strlen(v) : 0)) {
        partLost_ = true;
    }
}

bool uPathSplitter::Overflowed() const {
    return overflow_ || partLost_;
}

} // namespace Quorvel

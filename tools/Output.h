// Where the tool's results go. Standard output carries results only; every
// diagnostic goes to standard error. A failed write on standard output is an
// error of the run (exit status 1) with a message, except a closed pipe, which
// ends the run quietly. An output file given with -o is replaced atomically
// (through symbolic links, keeping them, but never through one that another
// user planted in a sticky world-writable folder), or written straight to it
// when it is standard output ("-"), a device or a FIFO.
#ifndef TARGETDB_TOOLS_OUTPUT_H
#define TARGETDB_TOOLS_OUTPUT_H

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "AtomicFile.h"

namespace tool {

// Makes descriptors 0, 1 and 2 valid (a closed one reads /dev/null, so that
// no file the tool opens can take its place) and remembers how standard
// output fails from then on.
void PrepareStandardStreams();

// Whether standard output and standard error were terminals when the run
// began (PrepareStandardStreams asks).
bool StandardOutputIsTerminal();

// Reads the whole file `path` as bytes into `text`; false when it cannot.
bool ReadWholeFile(const std::string& path, std::string& text);
bool StandardErrorIsTerminal();

// `text` with every control character written as \xHH (lower-case hex):
// the C0 controls, tab and line feed among them (inside a value they would
// break a line-based display too), DEL, and the C1 controls U+0080-U+009F,
// each byte of their UTF-8 form; a byte that is not part of valid UTF-8 is
// written so too. Printable UTF-8 stays as it is.
std::string EscapeControls(std::string_view text);

// A text that comes from a database (a value, an id, a tag, an href, a file
// name, a message quoting one) as it is written to `out`: escaped as
// EscapeControls does when `out` is standard output or standard error and
// that is a terminal, where such bytes would act on it (move the cursor,
// retitle the window, answer back); unchanged anywhere else, for scripts.
std::string Shown(const std::ostream& out, std::string_view text);

// Whether standard output has failed so far; remembers the cause of the
// first failure. Loops that print many lines stop when it returns false.
bool StandardOutputGood();

// Flushes standard output and turns a failed write into a message on
// standard error and kFailed; returns `status` when everything was written.
int FinishStandardOutput(int status);

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares to write `name`. `tempDirectory` is where a writer by name
    // gets its file when the output is not a regular file (standard output,
    // a device); "" means the system's temporary directory. False, with
    // Cause(), when the output cannot be written.
    bool Open(const std::string& name, const std::string& tempDirectory = "");
    // For a writer by stream.
    std::ostream& Stream();
    // For a writer by name (the library's SaveFile): a regular file that
    // Commit delivers to the output. Empty, with Cause(), when none can be made.
    const std::string& Path();
    // Delivers what was written; false with Cause() when that failed, in
    // which case a replaced file is left as it was.
    bool Commit();
    // Why the last step failed, e.g. "No space left on device".
    std::string Cause() const;
    // The output as given, "-" standing for standard output.
    const std::string& Name() const { return name_; }
    bool IsStandardOutput() const { return name_ == "-"; }
    // Whether a file is replaced (and left as it was when writing fails).
    bool Replaces() const { return !Direct(); }
    // The directory in which an href of the written file would be resolved
    // when the output is a replaced file; "" for any other output.
    std::string Directory() const;

private:
    bool Direct() const { return direct_ || IsStandardOutput(); }

    std::string name_;
    std::string tempDirectory_;
    bool direct_ = false; // a descriptor, device or FIFO, written in place
    int fd_ = -1;         // a descriptor name's descriptor
    int error_ = 0;
    std::string refusedLink_; // the link a write was refused through
    targetdb::AtomicFile atomic_;
    // A direct output's file for writers by name.
    std::unique_ptr<targetdb::AtomicFile> scratch_;
    targetdb::FdStreamBuf directBuf_;
    std::unique_ptr<std::ostream> directStream_;
};

} // namespace tool

#endif

/*
 * Carries out an edit in the files that define it, and guards the other way of writing, in which
 * the rendered tree replaces an existing file. The first way hands the pending edits to the
 * library and turns its status into messages and an exit status; in a dry run the diff goes to
 * standard output. The guard reads the file about to be replaced, scans its XML once for comments
 * and character data, and refuses when it finds some.
 */
#include "SourceWrite.h"

#include <sys/stat.h>

#include <iostream>

#include "Output.h"

namespace tool {

namespace {

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// The status of WriteEdits picks the path: -1 is reported as a refusal that changed nothing,
// another nonzero value as a partial write, and 0 goes on to success or to the diff of a dry run.
int WriteAtSource(Database& database, const Settings& settings) {
    TargetDBSourceEdits& edits = database.sourceEdits();
    std::uint32_t flags = 0;
    if (settings.shared)
        flags |= TARGETDB_EDITS_SHARED;
    if (settings.dryRun)
        flags |= TARGETDB_EDITS_DRY_RUN;
    const std::int32_t status = edits.WriteEdits(flags);
    if (status == -1) {
        std::string refusal = edits.GetEditRefusal();
        const std::string allow = "allow edits of shared files";
        // Names the tool's option right after the library's phrase, giving "allow edits of shared
        // files (--shared)"; a refusal without that phrase is passed on as it is.
        if (std::size_t at = refusal.find(allow); at != std::string::npos)
            refusal.insert(at + allow.size(), " (--shared)");
        Error(settings.file, "not written: " + refusal + "; every file is unchanged");
        return kFailed;
    }
    // Comes before the test for a partial write, so these nodes are listed for that outcome and
    // for a dry run too.
    for (std::uint32_t i = 0; i < edits.GetEditOtherNodeCount(); ++i)
        std::cerr << "targetdb: " << settings.file << ": the edit of a shared file also changes "
                  << edits.GetEditOtherNode(i) << "\n";
    if (status != 0) {
        Error(settings.file, std::string("only partly written: ") + edits.GetEditRefusal());
        return kFailed;
    }
    if (!settings.dryRun)
        return kOk;
    // The library's diff names the files relative to the current directory.
    std::size_t length = 0;
    const char* diff = edits.GetEditDiff(TARGETDB_EDITS_ALL_FILES, &length);
    if (diff == nullptr) {
        Error(settings.file, "the dry run gave no change to show");
        return kFailed;
    }
    // Written by length, so a NUL byte in the diff would not cut it short. The flush must precede
    // the test of the stream, or a failure of buffered output would go unnoticed.
    std::cout.write(diff, static_cast<std::streamsize>(length));
    std::cout.flush();
    return std::cout ? kOk : kFailed;
}

// Scans from left to right, with p at the next unread byte. An element that holds x, a comment and
// y yields "1 comment and 2 pieces of character data", because the comment splits the text into
// two runs.
std::string RenderingLoss(std::string_view text) {
    std::size_t comments = 0, texts = 0;
    std::size_t p = 0;
    bool inDocument = false; // after the document element's start tag
    // When the end mark is missing, p moves to the end of the text, which also ends the scan.
    auto skipTo = [&](std::string_view end) {
        std::size_t at = text.find(end, p);
        p = at == std::string_view::npos ? text.size() : at + end.size();
    };
    // Past a start tag or declaration: to its '>', outside quoted strings
    // (and, for a DOCTYPE, outside the brackets of its internal subset).
    auto skipMarkup = [&](bool subset) {
        // Counts open brackets: a '>' that closes a declaration inside the internal subset is met
        // at depth 1 and passed over, and the one after the closing bracket ends the DOCTYPE.
        int depth = 0;
        char quote = 0;
        for (++p; p < text.size(); ++p) {
            char c = text[p];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (subset && c == '[') {
                ++depth;
            } else if (subset && c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                ++p;
                break;
            }
        }
    };
    // Comments and CDATA sections are tested before the plain "<!" case, which shares their first
    // two characters and would otherwise take them.
    while (p < text.size()) {
        if (text[p] != '<') {
            std::size_t end = text.find('<', p);
            if (end == std::string_view::npos)
                end = text.size();
            // Blanks between tags are mere layout and do not count; neither does anything before
            // the first tag, such as a byte order mark.
            if (inDocument &&
                text.substr(p, end - p).find_first_not_of(" \t\r\n") != std::string_view::npos)
                ++texts;
            p = end;
        } else if (text.compare(p, 4, "<!--") == 0) {
            ++comments;
            // Steps over the opener first, so that its own dashes cannot be taken for part of the
            // end mark.
            p += 4;
            skipTo("-->");
        } else if (text.compare(p, 9, "<![CDATA[") == 0) {
            ++texts;
            p += 9;
            skipTo("]]>");
        } else if (text.compare(p, 2, "<?") == 0) {
            p += 2;
            skipTo("?>");
        } else if (text.compare(p, 2, "<!") == 0) {
            skipMarkup(true); // the DOCTYPE, with its internal subset
        } else {
            // End tags come here as well.
            skipMarkup(false);
            inDocument = true;
        }
    }
    std::string loss;
    if (comments != 0)
        loss = Count(comments, "comment", "comments");
    if (texts != 0)
        loss +=
            (loss.empty() ? "" : " and ") + Count(texts, "piece", "pieces") + " of character data";
    return loss;
}

// False means no objection from this check, also when the file is missing or cannot be read.
bool RefuseLossyOutput(const Settings& settings) {
    if (settings.force || settings.output.empty() || settings.output == "-")
        return false;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is checked too; a FIFO or device is
    // never opened for reading here, which could block.
    if (::stat(settings.output.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string text;
    if (!ReadWholeFile(settings.output, text))
        return false;
    const std::string loss = RenderingLoss(text);
    if (loss.empty())
        return false;
    Error(settings.output, "not written: the rendered tree would drop its " + loss +
                               "; give -i to write the edit into the files that define it, "
                               "or --force to overwrite anyway");
    return true;
}

} // namespace tool

/* Where nodes came from, and what the last parse reported: the records that
 * the C++ extension interface (targetdb/TargetDBProvenance.h) and the
 * plain-function table fill in. This header compiles as C and as C++.
 *
 * A site is a place in a database file: the file as the library resolved it
 * (a full path), and the line and column that the XML parser reports for an
 * element's start tag, both counted from 1. Line and column values too
 * large for 32 bits read as 4294967295.
 *
 * Texts in these records belong to the database object that filled them in;
 * callers never free them:
 * - the file of a node's site (TargetDBSite.file) stays valid until the tree
 *   is released (Reset, Close, destruction of the object); a later ParseFile
 *   into the same tree keeps it valid;
 * - every text of a diagnostic, and the file of the first site whose
 *   character data was dropped, stay valid until the next ParseFile, Reset,
 *   Close or destruction of the object. */
#ifndef TARGETDB_TARGETDBRECORDS_H
#define TARGETDB_TARGETDBRECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TargetDBSite {
    const char* file;
    uint32_t line;
    uint32_t column;
} TargetDBSite;

/* Severity of a diagnostic. */
enum { TARGETDB_SEVERITY_WARNING = 0, TARGETDB_SEVERITY_ERROR = 1, TARGETDB_SEVERITY_FATAL = 2 };

/* What a diagnostic is about. */
enum {
    /* A warning, error or fatal error of the XML parser (printed as
     * "Warning:", "Error:" or "Fatal Error:" with the file, line and char). */
    TARGETDB_DIAGNOSTIC_PARSER = 0,
    /* An include or instance element whose href names no file. */
    TARGETDB_DIAGNOSTIC_INCLUDE_NOT_FOUND = 1,
    /* An include of a file that is being loaded already. */
    TARGETDB_DIAGNOSTIC_RECURSIVE_INCLUDE = 2,
    /* An include beyond the include depth limit. */
    TARGETDB_DIAGNOSTIC_INCLUDE_DEPTH_LIMIT = 3,
    /* An include beyond the limit on included files. */
    TARGETDB_DIAGNOSTIC_INCLUDED_FILES_LIMIT = 4,
    /* An exception that ended the parse of a file (printed only with the
     * verbose setting on); its line and column are 0 unless the parser
     * gave them. */
    TARGETDB_DIAGNOSTIC_EXCEPTION = 5,
    /* A reference to an external DTD subset or external entity that was not
     * read (a warning): its text was taken as empty. The message names the
     * system id and the setting that would read it. */
    TARGETDB_DIAGNOSTIC_EXTERNAL_ENTITY = 6,
    /* An element nested deeper than the depth limit; the parse ended there. */
    TARGETDB_DIAGNOSTIC_DEPTH_LIMIT = 7,
    /* An include that was not loaded because the calling thread's stack
     * has too little room left for another nested parse. */
    TARGETDB_DIAGNOSTIC_INCLUDE_STACK_LIMIT = 8
};

/* One thing the last ParseFile reported, in the order it was reported,
 * including what the parses of included files reported. */
typedef struct TargetDBDiagnostic {
    int32_t severity; /* TARGETDB_SEVERITY_... */
    int32_t kind;     /* TARGETDB_DIAGNOSTIC_... */
    /* The file the problem is in (for an include problem: the file the href
     * names, resolved when it could be, else the href as written), with the
     * line and column, 0 when there is no place in that file. */
    const char* file;
    uint32_t line;
    uint32_t column;
    /* The message without its label and line end, e.g. "expected end of tag
     * 'cpu'" or "Unable to load included file: uart.xml from /db/board.xml". */
    const char* message;
    /* For an include problem, and for anything reported while an included
     * file was parsed: the file holding the include or instance element that
     * led there, with that element's line and column. "" and 0 for the top
     * file's own reports. */
    const char* includingFile;
    uint32_t includeLine;
    uint32_t includeColumn;
} TargetDBDiagnostic;

#ifdef __cplusplus
}
#endif

#endif

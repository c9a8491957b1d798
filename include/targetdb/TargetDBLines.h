/* Where the library's printed lines go, and the functions that receive them
 * and dumps of the tree: the types that the C++ interface
 * (targetdb/TargetDBOutput.h) and the plain-function table
 * (targetdb/TargetDBCApi.h) share. This header compiles as C and as C++. */
#ifndef TARGETDB_TARGETDBLINES_H
#define TARGETDB_TARGETDBLINES_H

#include <stddef.h>
#include <stdint.h>

#include "targetdb/TargetDBRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where a database object's printed lines go. */
enum {
    /* The process's standard output, as the library has always printed
     * them: the default of every object. */
    TARGETDB_OUTPUT_CONSOLE = 0,
    /* Nowhere: what a parse reports is kept only in its diagnostic records
     * (targetdb/TargetDBRecords.h). */
    TARGETDB_OUTPUT_NONE = 1,
    /* A function of the caller's, given each printed text. */
    TARGETDB_OUTPUT_FUNCTION = 2
};

/* The severity of a progress line of the verbose setting (found elements,
 * started and ended includes), beside the warning, error and fatal severities
 * of TargetDBRecords.h that the other printed texts carry. */
enum { TARGETDB_SEVERITY_TRACE = 3 };

/* Receives one printed text: `text` holds `length` bytes and a terminating
 * NUL, and is valid only during the call. Each call carries one message
 * exactly as the console would show it, line ends included, so that the
 * texts one after another are the console's output byte for byte: a progress
 * line, a failed include's line, or a parser report, which is a block of
 * lines ("\n\nWarning: in file ..., line 3, char 15\nMessage: ...\n\n"). A
 * progress line for an element without "id" ends without a line end and the
 * next text continues it. `severity` is TARGETDB_SEVERITY_TRACE for progress
 * lines, else the severity of the record the text belongs to
 * (TARGETDB_SEVERITY_WARNING, _ERROR, _FATAL). The function is called on the
 * thread that runs the parse, with `context` as it was given; it must return
 * normally and must not use the object that calls it. */
typedef void (*TargetDBLineFunction)(void* context, int32_t severity, const char* text,
                                     size_t length);

/* Receives one stretch of a dump: `length` bytes at `text` (NUL-terminated),
 * valid only during the call. The stretches one after another are the dump. */
typedef void (*TargetDBTextFunction)(void* context, const char* text, size_t length);

#ifdef __cplusplus
}
#endif

#endif

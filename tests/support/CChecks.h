/* Checks for the tests written in plain C: each failed check prints where it
 * is and what it found on standard error and is counted; the program runs on
 * and ends with checks_status(). For one C file per program: the count is
 * the file's own. */
#ifndef TARGETDB_TESTS_SUPPORT_CCHECKS_H
#define TARGETDB_TESTS_SUPPORT_CCHECKS_H

#include <stdio.h>
#include <string.h>

static int failures;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* A string equal to `expected`; a null pointer is named as such. */
#define CHECK_STR(actual, expected) check_str((actual), (expected), __FILE__, __LINE__, #actual)

static inline void check_str(const char* actual, const char* expected, const char* file, int line,
                             const char* what) {
    if (actual == NULL) {
        fprintf(stderr, "%s:%d: %s is a null pointer, expected \"%s\"\n", file, line, what,
                expected);
        ++failures;
    } else if (strcmp(actual, expected) != 0) {
        fprintf(stderr, "%s:%d: %s\n  expected: \"%s\"\n  actual:   \"%s\"\n", file, line, what,
                expected, actual);
        ++failures;
    }
}

/* The exit status: 0 when every check held, else 1 after saying how many
 * failed. */
static inline int checks_status(void) {
    if (failures != 0)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}

#endif

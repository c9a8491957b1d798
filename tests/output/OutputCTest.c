/* A plain C caller of the output entries of the table of independent
 * objects: a line function of its own that gets the parser's warning with
 * its severity, the setting restored by Reset, and the dump
 * into a buffer equal to what NodePrint writes to a stream. Exits 0 when
 * every check held. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CChecks.h"
#include "targetdb/TargetDBCApi.h"

static const char warned[] = TARGETDB_TEST_DATA "/cli/warning.xml";

struct lines {
    int calls;
    int warnings;
    char last[1024];
};

static void take(void* context, int32_t severity, const char* text, size_t length) {
    struct lines* l = (struct lines*)context;
    ++l->calls;
    if (severity == TARGETDB_SEVERITY_WARNING)
        ++l->warnings;
    if (length < sizeof l->last)
        memcpy(l->last, text, length + 1);
}

static char* printed(const TargetDBCApi* api, TargetDBNode* node) {
    FILE* f = tmpfile();
    long size;
    char* text;
    if (f == NULL)
        return NULL;
    api->NodePrint(node, f, 0);
    size = ftell(f);
    rewind(f);
    text = (char*)calloc((size_t)size + 1, 1);
    if (text != NULL && fread(text, 1, (size_t)size, f) != (size_t)size)
        text[0] = '\0';
    fclose(f);
    return text;
}

int main(void) {
    TargetDBCApi* api = CreateParserC();
    const TargetDBCObjectApi* o;
    TargetDBObject* db;
    struct lines l = {0, 0, {0}};
    size_t length;
    char* buffer;
    char* reference;

    if (api == NULL)
        return 1;
    o = TargetDBGetObjectApi(api);
    db = o->Create();
    CHECK(o->GetOutput(db) == TARGETDB_OUTPUT_CONSOLE);
    CHECK(o->SetOutput(db, TARGETDB_OUTPUT_FUNCTION, take, &l) == 0);
    CHECK(o->ParseFile(db, warned, 1) == 0);
    CHECK(l.calls == 1 && l.warnings == 1);
    CHECK(strncmp(l.last, "\n\nWarning: in file ", 19) == 0);
    CHECK(o->GetDiagnosticCount(db) == 1);

    length = o->NodeDump(o->GetRoot(db), 0, NULL, 0);
    buffer = (char*)malloc(length + 1);
    reference = printed(api, o->GetRoot(db));
    CHECK(buffer != NULL && reference != NULL);
    if (buffer != NULL && reference != NULL) {
        CHECK(o->NodeDump(o->GetRoot(db), 0, buffer, length + 1) == length);
        CHECK_STR(buffer, reference);
    }
    free(buffer);
    free(reference);

    o->Reset(db);
    CHECK(o->GetOutput(db) == TARGETDB_OUTPUT_CONSOLE);
    o->Release(db);
    DestroyParserC();
    return checks_status();
}

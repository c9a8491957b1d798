/* The comparison from a C caller: the entries of the table of independent
 * objects, compiled as C99, over one fixture pair of tests/data/diff. */
#include <stdint.h>
#include <string.h>

#include "CChecks.h"
#include "targetdb/TargetDBCApi.h"

#define DIFF_DATA TARGETDB_TEST_DATA "/diff/"

int main(void) {
    TargetDBCApi* api = CreateParserC();
    const TargetDBCObjectApi* t = TargetDBGetObjectApi(api);
    TargetDBObject* a = t->Create();
    TargetDBObject* b = t->Create();
    const char* ignored[] = {"clock"};
    TargetDBChange change;
    CHECK(t->size >= offsetof(TargetDBCObjectApi, GetCompareDroppedText) + sizeof(void*));
    CHECK(t->ParseFile(a, DIFF_DATA "merged/a/board.xml", 1) == 0);
    CHECK(t->ParseFile(b, DIFF_DATA "merged/b/board.xml", 1) == 0);

    CHECK(t->Compare(a, b, 0, NULL, 0) == 2);
    CHECK(t->Compare(a, b, 0, ignored, 1) == 1);
    CHECK(t->GetChangeCount(a) == 1);
    memset(&change, 0, sizeof change);
    CHECK(t->GetChange(a, 0, &change) == 0);
    CHECK(change.kind == TARGETDB_CHANGE_ATTRIBUTE_CHANGED);
    CHECK_STR(change.oldAddress, "/DB_ROOT/board:b1/cpu:c0");
    CHECK_STR(change.newAddress, "/DB_ROOT/board:b1/cpu:c0");
    CHECK_STR(change.subtree, "/DB_ROOT/board:b1/cpu:c0");
    CHECK_STR(change.name, "rev");
    CHECK_STR(change.oldValue, "A");
    CHECK_STR(change.newValue, "B");
    CHECK(change.nodeCount == 0);
    CHECK(strstr(change.oldSite.file, "merged/a/board.xml") != NULL);
    CHECK(change.oldSite.line == 3 && change.newSite.line == 3);
    CHECK(t->GetChange(a, 1, &change) == -1);

    /* The texts belong to the object that compared: the other can go. */
    t->Release(b);
    CHECK_STR(change.name, "rev");
    CHECK(t->Compare(a, b, 0, NULL, 0) == -1);
    CHECK(t->GetChangeCount(a) == 0);
    t->Release(a);
    DestroyParserC();
    return checks_status();
}
